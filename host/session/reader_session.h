// What the host tool does with a reader: the walk over the images it shows, and the questions
// it asks of each. Everything goes through the module's interfaces.
#ifndef HOST_SESSION_READER_SESSION_H
#define HOST_SESSION_READER_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/session/module_loader.h"
#include "shell/qv_interfaces.h"

// An analyzer and a reader made by the module for one stream; the reader opened when it could.
// Destroy it before the module is unloaded.
struct ReaderSession {
    std::unique_ptr<QvFileAnalyzer, QvDestroyer> analyzer;
    std::unique_ptr<QvImageReader, QvDestroyer> reader;
    bool opened = false;
};
// The session's analyzer alone; throws when the module cannot create it.
ReaderSession startSession(LoadedModule& module);
// Makes the session's reader over stream and opens it; throws when no reader can be made.
void openReader(ReaderSession& session, QvStream& stream);
// Both steps at once.
ReaderSession openReader(LoadedModule& module, QvStream& stream);

// One getInfo answer, asked through a zeroed slot.
struct Answer {
    bool answered = false;
    QvInfoSlot slot{};
};
Answer ask(QvImageReader& reader, uint32_t key);
// An integer answer, or fallback when the key is not answered.
uint32_t askInteger(QvImageReader& reader, uint32_t key, uint32_t fallback);

// Visits the current directory, then each page stepPages(1) reaches, then the reduced-resolution
// image when there is one. visit receives the page number and whether the image is reduced.
void visitImages(QvImageReader& reader, const std::function<void(int32_t, bool)>& visit);

// The number of strips or tiles of the current image, from the answered geometry.
uint64_t blockCount(QvImageReader& reader);
// Bytes in one row as readRow writes it.
uint64_t rowBytes(QvImageReader& reader);

#endif
