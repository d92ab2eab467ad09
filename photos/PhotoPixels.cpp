/*
 * Lends out pixel memory for RGB32 images and takes it back for reuse. PhotoPixels takes a large
 * enough kept block or allocates one, and hands it to a QImage together with GiveBack, which Qt
 * calls when the last copy of the image goes. The store is shared by all threads, so each access
 * holds its mutex.
 */
#include "photos/PhotoPixels.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kBlocksKept = 1;

struct Block {
    void* data;
    size_t capacity;
};

// Never destroyed: an image may give its block back while the program ends.
std::mutex& StoreMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<Block>& Store()
{
    static auto* blocks = new std::vector<Block>;
    return *blocks;
}

void GiveBack(void* info)
{
    auto* block = static_cast<Block*>(info);
    const std::lock_guard lock(StoreMutex());
    std::vector<Block>& store = Store();
    store.push_back(*block);
    delete block;
    // The returned block is already in the store here, so it competes with the kept one: with 48
    // MB kept and 30 MB returned, the 30 MB are freed.
    while (store.size() > kBlocksKept) {
        const auto smallest =
            std::min_element(store.begin(), store.end(), [](const Block& a, const Block& b) {
                return a.capacity < b.capacity;
            });
        std::free(smallest->data);
        store.erase(smallest);
    }
}

// The smallest kept block that holds the bytes, taken from the store; nothing when none does.
Block TakeBlock(size_t bytes)
{
    const std::lock_guard lock(StoreMutex());
    std::vector<Block>& store = Store();
    auto best = store.end();
    for (auto it = store.begin(); it != store.end(); ++it)
        if (it->capacity >= bytes && (best == store.end() || it->capacity < best->capacity))
            best = it;
    if (best == store.end())
        return {nullptr, 0};
    const Block block = *best;
    store.erase(best);
    return block;
}

} // namespace

QImage PhotoPixels(QSize size)
{
    if (size.isEmpty())
        return {};
    const size_t stride = size_t(size.width()) * sizeof(QRgb);
    const size_t bytes = stride * size_t(size.height());
    Block block = TakeBlock(bytes);
    if (!block.data)
        block = {std::malloc(bytes), bytes};
    if (!block.data)
        return {};
    // The Block on the heap carries the true capacity, which may exceed this image's bytes: a 48
    // MB block lent for 24 MB comes back as 48 MB.
    return QImage(static_cast<uchar*>(block.data), size.width(), size.height(), qsizetype(stride),
                  QImage::Format_RGB32, GiveBack, new Block(block));
}

qint64 PhotoPixelsKeptBytes()
{
    const std::lock_guard lock(StoreMutex());
    qint64 bytes = 0;
    for (const Block& block : Store())
        bytes += qint64(block.capacity);
    return bytes;
}
