// The memory behind one directory record: its texts and arrays, and the entries while the
// directory is read. Pieces are taken one after another and given back all at once when the
// record is refilled; the memory itself stays with the file, so that once it has grown to
// what the largest directory needs, reading another directory allocates nothing. A piece
// never moves: what the record lends stays valid until the next reset or release.
#ifndef TIFF_RECORD_STORAGE_H
#define TIFF_RECORD_STORAGE_H

#include <cstddef>
#include <cstdint>

struct StorageBlock;

struct RecordStorage {
    StorageBlock* blocks;  // the newest first; after a reset at most one
    size_t used;           // bytes taken from the newest block
    unsigned char* bytes;  // the newest block's bytes, null without a block
    size_t capacity;       // and their number, 0 without a block
};

// Bytes a piece of `bytes` takes: whole 8-byte units, at least one.
constexpr uint64_t storagePieceSize(uint64_t bytes) { return bytes == 0 ? 8 : (bytes + 7) & ~7ull; }

// storageTake when the newest block lacks the room: a new block.
[[nodiscard]] void* storageTakeGrowing(RecordStorage& storage, uint64_t bytes);

// bytes of fresh storage, 8-byte aligned and never null on success (also for 0 bytes); null
// when memory is exhausted or bytes do not fit the address space. Inline while the newest
// block has room, as it has for every piece of a directory read (see storageReserve).
[[nodiscard]] inline void* storageTake(RecordStorage& storage, uint64_t bytes)
{
#if !defined(__SANITIZE_ADDRESS__)  // there every piece is unpoisoned as it is handed out
    const size_t room = storage.capacity - storage.used;
    if (bytes <= room && storagePieceSize(bytes) <= room) {
        unsigned char* piece = storage.bytes + storage.used;
        storage.used += static_cast<size_t>(storagePieceSize(bytes));
        return piece;
    }
#endif
    return storageTakeGrowing(storage, bytes);
}

// Makes room for pieces of `bytes` in all (each rounded up to whole 8-byte units) to be taken
// without a further allocation: a block of exactly that room when the newest block lacks it.
// When memory is exhausted nothing changes, and the pieces are sought one by one as they are
// taken.
void storageReserve(RecordStorage& storage, uint64_t bytes);

// Gives back every piece taken. Storage that had to grow in several blocks is merged into one
// block as large as all of them, so that the same directory fits in it next time.
void storageReset(RecordStorage& storage);

// Frees all the memory.
void storageRelease(RecordStorage& storage);

#endif
