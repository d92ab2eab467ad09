#pragma once

#include <QString>
#include <functional>

// The trace hook: takes one diagnostic text and never affects behaviour. A debug build
// writes it to the debug log; a release build drops it. Tests may watch the texts.
void Trace(const QString& text);

using TraceObserver = std::function<void(const QString&)>;
void SetTraceObserver(TraceObserver observer);
