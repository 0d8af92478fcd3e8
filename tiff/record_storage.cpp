#include "record_storage.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Storage not handed out is poisoned, so that AddressSanitizer still sees a read past the end
// of a text or an array, as it would with an allocation of its own.
#define QV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QV_POISON(p, n) ((void)(p), (void)(n))
#define QV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

struct alignas(8) StorageBlock {
    StorageBlock* next;
    size_t capacity;  // bytes after the header

    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
};

namespace {

constexpr size_t FIRST_BLOCK = 2048;  // a typical directory, its entries and values together

StorageBlock* newBlock(size_t capacity, StorageBlock* next)
{
    if (capacity > SIZE_MAX - sizeof(StorageBlock)) return nullptr;
    void* memory = ::operator new(sizeof(StorageBlock) + capacity, std::nothrow);
    if (memory == nullptr) return nullptr;
    auto* block = new (memory) StorageBlock{next, capacity};
    QV_POISON(block->bytes(), capacity);
    return block;
}

void freeBlocks(StorageBlock* block)
{
    while (block != nullptr) {
        StorageBlock* next = block->next;
        QV_UNPOISON(block->bytes(), block->capacity);
        ::operator delete(block);
        block = next;
    }
}

// Makes block the newest, none of it taken.
void useBlock(RecordStorage& storage, StorageBlock* block)
{
    storage.blocks = block;
    storage.used = 0;
    storage.bytes = block != nullptr ? block->bytes() : nullptr;
    storage.capacity = block != nullptr ? block->capacity : 0;
}

}  // namespace

void* storageTakeGrowing(RecordStorage& storage, uint64_t bytes)
{
    if (bytes > SIZE_MAX / 2) return nullptr;
    const size_t wanted = static_cast<size_t>(bytes);
    // Whole 8-byte units, at least one: every piece is aligned and has an address of its own.
    const auto rounded = static_cast<size_t>(storagePieceSize(wanted));
    StorageBlock* block = storage.blocks;
    if (block == nullptr || block->capacity - storage.used < rounded) {
        const size_t grown = block == nullptr ? FIRST_BLOCK : block->capacity * 2;
        block = newBlock(std::max(rounded, grown), block);
        if (block == nullptr) return nullptr;
        useBlock(storage, block);
    }
    unsigned char* piece = block->bytes() + storage.used;
    storage.used += rounded;
    QV_UNPOISON(piece, wanted);
    return piece;
}

void storageReserve(RecordStorage& storage, uint64_t bytes)
{
    if (bytes > SIZE_MAX / 2) return;
    const size_t wanted = static_cast<size_t>(bytes);
    StorageBlock* block = storage.blocks;
    if (block != nullptr && block->capacity - storage.used >= wanted) return;
    block = newBlock(wanted, block);
    if (block == nullptr) return;
    useBlock(storage, block);
}

void storageReset(RecordStorage& storage)
{
    StorageBlock* block = storage.blocks;
    storage.used = 0;
    if (block == nullptr) return;
    if (block->next == nullptr) {
        QV_POISON(block->bytes(), block->capacity);
        return;
    }
    size_t total = 0;
    for (StorageBlock* b = block; b != nullptr; b = b->next) total += b->capacity;
    freeBlocks(block);
    // Should the merged block not be had, the next directory grows the storage again.
    useBlock(storage, newBlock(total, nullptr));
}

void storageRelease(RecordStorage& storage)
{
    freeBlocks(storage.blocks);
    storage = RecordStorage{};
}
