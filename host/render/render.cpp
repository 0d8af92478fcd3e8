#include "host/render/render.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "host/render/image_rendering.h"
#include "host/render/pixel_budget.h"
#include "host/render/png_band.h"
#include "host/render/work_pool.h"
#include "host/session/file_header.h"
#include "host/support/atomic_file.h"
#include "host/support/terminal_text.h"
#include "host/support/utf8_names.h"

namespace {

// The report's lines in image order, whichever worker posts them when: each is printed as soon
// as every line before it is. A folder that cannot be made is said once: images that had
// started beside the first to find it out say it too, and their lines are left out.
class InOrderReport {
public:
    InOrderReport(std::ostream& out, Progress* progress, OutputFolder& folder)
        : out_(out), progress_(progress), folder_(folder)
    {
    }

    void post(int image, std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_[image] = std::move(line);
        while (!waiting_.empty() && waiting_.begin()->first == next_) {
            const std::string text = std::move(waiting_.begin()->second);
            waiting_.erase(waiting_.begin());
            ++next_;
            if (saysFolderFailure(text) && folderSaid_++ > 0) continue;
            auto write = [&] { out_ << text << std::flush; };
            if (progress_) progress_->above(write);
            else write();
        }
    }

private:
    bool saysFolderFailure(const std::string& text)
    {
        std::string why;
        if (!folder_.failed() || folder_.make(why)) return false;
        const std::string said = ": not written: " + forTerminal(why) + "\n";
        return text.size() >= said.size() &&
               text.compare(text.size() - said.size(), said.size(), said) == 0;
    }

    std::mutex mutex_;
    std::ostream& out_;
    Progress* progress_;
    OutputFolder& folder_;
    std::map<int, std::string> waiting_;
    int next_ = 0;
    int folderSaid_ = 0;
};

// One worker's renderings over its own reader: it walks every image and renders each that no
// other worker has taken yet. The images are taken in order, so that the first lines come first.
class Worker {
public:
    Worker(QvImageReader& reader, bool bigEndian, uint64_t fileSize, const RenderOptions& options,
           PixelBudget& budget, WorkPool& pool)
        : reader_(reader), rendering_(reader, bigEndian, fileSize, options, budget, pool,
                                      options.times ? &times_ : nullptr),
          progress_(options.progress)
    {
    }

    // What this worker's images came to.
    const RunOutcome& outcome() const { return outcome_; }

    // Adds this worker's times to the run's, when asked for.
    void addTimes(const RenderOptions& options) const
    {
        if (!options.times) return;
        options.times->decoding += times_.decoding;
        options.times->pngWriting += times_.pngWriting;
    }

    // Renders the images selected (every image when select is null) into folder; each line to
    // post. No image starts once stopped says so.
    void run(const std::filesystem::path& folder, std::atomic<int>& nextImage,
             const std::function<bool(int32_t, bool)>& select,
             const std::function<void(int, std::string)>& post,
             const std::function<bool()>& stopped)
    {
        int image = 0;
        visitImages(reader_, [&](int32_t page, bool reduced) {
            const int k = image++;
            if (stopped()) return;
            if (select ? !select(page, reduced) : !claim(nextImage, k)) return;
            const std::string label = "image " + std::to_string(k) + " (page " +
                                      std::to_string(page) + (reduced ? ", reduced" : "") + ")";
            const std::string path = utf8FromPath(folder / ("image" + std::to_string(k) + ".png"));
            ImageResult result;
            try {
                result = rendering_.render(k, path);
            } catch (const std::bad_alloc&) {
                result = {"not rendered: there is not enough memory for its pixels",
                          Shortfall::Partial};
            }
            if (progress_) progress_->imageDone(k);
            outcome_.note(result.shortfall);
            post(k, label + ": " + result.line + "\n");
        });
    }

private:
    // Whether image k is this worker's: the next one no worker has taken. A worker never
    // passes an image not taken, so each is taken once, in order.
    static bool claim(std::atomic<int>& nextImage, int k)
    {
        int expected = k;
        return nextImage.load() == k && nextImage.compare_exchange_strong(expected, k + 1);
    }

    QvImageReader& reader_;
    RenderTimes times_;
    ImageRendering rendering_;
    Progress* progress_;
    RunOutcome outcome_;
};

// Every image of the file by up to options.jobs workers: the first over reader on this thread,
// the others tasks of the pool, each over a stream and a reader of its own. What the images came
// to.
RunOutcome renderEveryImage(LoadedModule& module, QvImageReader& reader, bool bigEndian,
                            uint64_t fileSize, const std::filesystem::path& folder,
                            const RenderOptions& options, PixelBudget& budget, WorkPool& pool,
                            uint32_t pages, std::ostream& report, OutputFolder& output,
                            const std::function<bool()>& stopped)
{
    InOrderReport inOrder(report, options.progress, output);
    std::atomic<int> nextImage{0};
    const auto post = [&](int image, std::string line) { inOrder.post(image, std::move(line)); };
    // No more workers than images (the pages and perhaps a reduced image), nor than threads.
    const int64_t threads = int64_t{1} + static_cast<int64_t>(pool.threads());
    const int workers =
        options.openStream ? static_cast<int>(std::min<int64_t>(
                                 threads, std::clamp<int64_t>(options.jobs, 1, int64_t{pages} + 1)))
                           : 1;
    std::mutex gathering;  // for what the workers hand back: a failure, their times
    std::exception_ptr failure;
    RunOutcome outcome;  // the workers', gathered
    // Each worker adds up its own times, added to the caller's when it ends.
    const auto work = [&](QvImageReader& workerReader) {
        Worker worker(workerReader, bigEndian, fileSize, options, budget, pool);
        worker.run(folder, nextImage, nullptr, post, stopped);
        const std::lock_guard<std::mutex> lock(gathering);
        outcome.note(worker.outcome());
        worker.addTimes(options);
    };
    const auto guarded = [&](auto&& job) {
        try {
            job();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(gathering);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::shared_ptr<WorkPool::Task>> others;
    for (int w = 1; w < workers; ++w)
        others.push_back(pool.submit([&] {
            guarded([&] {
                // A worker whose stream or reader does not open leaves the images to the others.
                const std::shared_ptr<QvStream> stream = options.openStream();
                if (!stream) return;
                ReaderSession session = openReader(module, *stream);
                if (!session.opened) return;
                work(*session.reader);
                session.reader->close();
            });
        }));
    guarded([&] { work(reader); });
    for (const auto& task : others) task->wait();
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

// Whether the image is the one --page or --reduced asks for: the first that matches.
bool selects(const RenderOptions& options, int32_t page, bool reduced, bool& found)
{
    const bool wanted = !found && (options.reduced ? reduced : !reduced && page == options.page);
    found = found || wanted;
    return wanted;
}

// The run's work for the progress line, from a walk over the images before the first starts:
// the rows of each image it renders (none for one of more pixels than allowed, which is left
// out at once). The walk ends where it began, at the first page.
void planProgress(QvImageReader& reader, const RenderOptions& options, bool selected)
{
    std::vector<std::optional<uint64_t>> rows;
    bool found = false;
    visitImages(reader, [&](int32_t page, bool reduced) {
        if (selected && !selects(options, page, reduced, found)) {
            rows.emplace_back();
            return;
        }
        const uint64_t length = askInteger(reader, 257, 0);
        rows.emplace_back(
            uint64_t{askInteger(reader, 256, 0)} * length > options.maxPixels ? 0 : length);
    });
    options.progress->plan(rows);
}

}  // namespace

RunOutcome renderFile(LoadedModule& module, QvStream& stream, const std::string& dir,
                      const RenderOptions& options, std::ostream& report, std::string& error)
{
    // Raw blocks are handed out as stored, so 16- and 32-bit samples are in the file's byte
    // order, which the interfaces do not tell.
    const bool bigEndian = readFileHeader(stream).bigEndian;
    ReaderSession session = openReader(module, stream);
    QvImageReader& reader = *session.reader;
    RunOutcome outcome;
    if (!session.opened) {
        error = whyNotOpened(session, stream);
        outcome.note(Shortfall::Partial);
        return outcome;
    }
    const std::filesystem::path folder = pathFromUtf8(dir);
    // Files whole or not at all, in a folder made for the first: once it cannot be made, no
    // other image starts.
    OutputFolder output(dir);
    RenderOptions own = options;
    if (!own.createSink)
        own.createSink = [&output](const std::string& path, std::string& why) {
            return output.make(why) ? AtomicFile::create(path, why) : nullptr;
        };
    const auto stopped = [&] {
        return (options.interruption && options.interruption->load() != 0) || output.failed();
    };
    const uint64_t fileSize = stream.size();
    const uint32_t pages = askInteger(reader, QV_KEY_PAGE_COUNT, 1);
    const bool selected = options.page != 0 || options.reduced;
    // Never more than half of what this process can address, whatever the option says.
    PixelBudget budget(std::min<uint64_t>(options.pixelMemory, SIZE_MAX / 2));
    // This thread and the pool's: options.jobs in all. The decoders and the PNG writer use
    // libdeflate's checksums on every thread.
    prepareChecksums();
    WorkPool pool(std::max(options.jobs, 1) - 1);
    std::atomic<int> nextImage{0};
    bool found = false;
    if (options.progress) planProgress(reader, options, selected);
    if (selected) {
        // One image: rendered here, its line told at once.
        Worker worker(reader, bigEndian, fileSize, own, budget, pool);
        worker.run(
            folder, nextImage,
            [&](int32_t page, bool reduced) { return selects(options, page, reduced, found); },
            [&](int, std::string line) {
                const auto write = [&] { report << line << std::flush; };
                if (options.progress) options.progress->above(write);
                else write();
            },
            stopped);
        outcome = worker.outcome();
        worker.addTimes(own);
    } else {
        outcome = renderEveryImage(module, reader, bigEndian, fileSize, folder, own, budget, pool,
                                   pages, report, output, stopped);
    }
    reader.close();
    if (options.interruption) outcome.interruptedBy = options.interruption->load();
    if (!found && selected && outcome.interruptedBy == 0) {
        error = options.reduced ? "the file has no reduced-resolution image"
                                : "the file has no page " + std::to_string(options.page) +
                                      " (its pages: " + std::to_string(pages) + ")";
        outcome.note(Shortfall::Failed);
    }
    return outcome;
}
