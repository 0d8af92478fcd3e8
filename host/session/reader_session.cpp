/*
 * Wraps the module's raw interfaces in owning pointers, exceptions and references. A session is
 * built in order, first the analyzer and then the reader it creates over a stream, while the
 * questions and the image walk are passed on to the plain C functions of module_walk.
 */
#include "host/session/reader_session.h"

#include <memory>
#include <sstream>
#include <stdexcept>

#include "host/session/module_walk.h"

ReaderSession startSession(LoadedModule& module)
{
    // Members are destroyed in reverse order, so the reader goes before the analyzer that made it.
    ReaderSession session;
    session.analyzer.reset(module.newQvFileAnalyzer());
    if (!session.analyzer) throw std::runtime_error("the module could not create an analyzer");
    return session;
}

void openReader(ReaderSession& session, QvStream& stream)
{
    session.reader.reset(session.analyzer->createReader(&stream));
    if (!session.reader) throw std::runtime_error("the module could not create a reader");
    // A refused open does not throw: the reader stays in the session and opened is false.
    session.opened = session.reader->open(0) == 1;
}

ReaderSession openReader(LoadedModule& module, QvStream& stream)
{
    ReaderSession session = startSession(module);
    openReader(session, stream);
    return session;
}

Answer ask(QvImageReader& reader, uint32_t key)
{
    Answer a;
    a.answered = qvAsk(&reader, key, &a.slot) == 1;
    return a;
}

uint32_t askInteger(QvImageReader& reader, uint32_t key, uint32_t fallback)
{
    const Answer a = ask(reader, key);
    return a.answered ? a.slot.integer : fallback;
}

void visitImages(QvImageReader& reader, const std::function<void(int32_t, bool)>& visit)
{
    using Visit = std::function<void(int32_t, bool)>;
    // A lambda without captures converts to the plain function pointer needed here, so visit
    // itself travels as the context. The const cast only fits it to void*; the lambda puts const
    // back before calling.
    qvVisitImages(
        &reader,
        [](void* context, int32_t page, int32_t reduced) {
            (*static_cast<const Visit*>(context))(page, reduced != 0);
        },
        const_cast<Visit*>(&visit));
}

uint64_t blockCount(QvImageReader& reader) { return qvBlockCount(&reader); }

uint64_t rowBytes(QvImageReader& reader) { return qvRowBytes(&reader); }
