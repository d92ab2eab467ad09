/*
 * Keeps one replaceable observer in a function-local static, built at first use; an empty one is
 * skipped.
 */
#include "common/Trace.h"

#include <QDebug>

namespace {
TraceObserver& observer()
{
    static TraceObserver instance;
    return instance;
}
} // namespace

void Trace(const QString& text)
{
#ifndef NDEBUG
    qDebug().noquote() << "halverin:" << text;
#endif
    if (observer())
        observer()(text);
}

void SetTraceObserver(TraceObserver o) { observer() = std::move(o); }
