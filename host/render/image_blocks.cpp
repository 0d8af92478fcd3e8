#include "host/render/image_blocks.h"

#include <algorithm>
#include <deque>
#include <exception>

void BandBuffers::keepAtMost(uint64_t bytes)
{
    uint64_t held = raw.capacity();
    for (const auto& work : spare) held += work->heldBytes();
    if (held > bytes) *this = BandBuffers();
}

namespace {

// One image's bands: read here in file order, decoded on the pool or here, handed on in order.
class ImageBands {
public:
    ImageBands(QvImageReader& reader, const ImagePlan& plan, const BandDecoder& decoder,
               WorkPool* pool, uint64_t fileSize, ImageLosses& losses, const BandSink& sink,
               BandBuffers& buffers, double* decodingSeconds)
        : reader_(reader), plan_(plan), decoder_(decoder), pool_(pool), fileSize_(fileSize),
          losses_(losses), sink_(sink), buffers_(buffers), decodingSeconds_(decodingSeconds)
    {
    }
    // No task outlives the bands it decodes.
    ~ImageBands() { drain(); }
    ImageBands(const ImageBands&) = delete;
    ImageBands& operator=(const ImageBands&) = delete;

    std::string read()
    {
        losses_.tiled = plan_.storage.tiled;
        const Answer counts = ask(reader_, 279);
        if (counts.answered) byteCounts_ = static_cast<const uint32_t*>(counts.slot.pointer);
        blocks_ = blockCount(reader_);
        if (reader_.hold() == 0) return "the stream could not be held";
        try {
            readBands();
        } catch (...) {
            drain();
            reader_.release();
            throw;
        }
        drain();
        reader_.release();
        if (failure_) std::rethrow_exception(failure_);
        if (problem_.empty() && !decodedAny_ && !undecided_.empty()) problem_ = undecided_;
        std::sort(losses_.checksumBlocks.begin(), losses_.checksumBlocks.end());
        return problem_;
    }

private:
    struct InFlight {
        std::unique_ptr<BandWork> work;
        std::shared_ptr<WorkPool::Task> task;  // none: decoded here
    };

    void readBands()
    {
        const BandLayout& layout = plan_.bands;
        for (uint32_t index = 0; index < layout.count && !stopped_; ++index) {
            while (!stopped_ && inFlight_.size() >= layout.inFlight) handOldest();
            if (stopped_) break;
            // In flight before its task is made, so that no task outlives its band.
            inFlight_.push_back({spareBand(), nullptr});
            BandWork& w = *inFlight_.back().work;
            decoder_.prepare(w, index);
            // A band goes to a thread that is free; the last, or one claiming more bytes than a
            // band in flight may hold, is decoded here, each block as it is read.
            if (pool_ && layout.inFlight > 1 && index + 1 < layout.count &&
                claimedBytes(w) <= layout.blockBytes && pool_->hasIdleThread()) {
                readBytes(w);
                BandWork* const band = &w;
                const BandDecoder* const decoder = &decoder_;
                inFlight_.back().task = pool_->submit([decoder, band] { decoder->run(*band); });
            } else {
                readAndDecode(w);
                decoder_.finish(w);
            }
            // Bands decoded already go on at once, so that the writer keeps up.
            while (!stopped_ && !inFlight_.empty() &&
                   (!inFlight_.front().task || inFlight_.front().task->done()))
                handOldest();
        }
        while (!stopped_ && !inFlight_.empty()) handOldest();
    }

    std::unique_ptr<BandWork> spareBand()
    {
        if (buffers_.spare.empty()) return std::make_unique<BandWork>();
        std::unique_ptr<BandWork> w = std::move(buffers_.spare.back());
        buffers_.spare.pop_back();
        return w;
    }

    // Waits for every band in flight, handing none on.
    void drain()
    {
        for (InFlight& flight : inFlight_) {
            if (flight.task) flight.task->wait();
            buffers_.spare.push_back(std::move(flight.work));
        }
        inFlight_.clear();
    }

    // The oldest band, once decoded, merged into the image's losses and handed on.
    void handOldest()
    {
        InFlight flight = std::move(inFlight_.front());
        inFlight_.pop_front();
        if (flight.task) flight.task->wait();
        BandWork& w = *flight.work;
        if (decodingSeconds_) *decodingSeconds_ += w.decodingSeconds;
        if (w.failure) {
            failure_ = w.failure;
            stopped_ = true;
        } else {
            handOn(w);
        }
        buffers_.spare.push_back(std::move(flight.work));
    }

    // What each block of w came to, in block order, then the rows of each block row.
    void handOn(const BandWork& w)
    {
        for (const BlockRow& row : w.blockRows) {
            for (size_t k = row.firstBlock; k < row.endBlock; ++k)
                if (!tell(w.blocks[k].place, w.outcomes[k])) return;
            if (!row.wholeLost) losses_.keptAny = true;
            losses_.loseRows(row.firstRow + row.fewest, row.firstRow + row.rows);
            const Band band{row.firstRow, row.rows, decoder_.pictureRows(w, row.firstRow),
                            row.wholeLost};
            if (!sink_(band)) {
                stopped_ = true;
                return;
            }
        }
    }

    // One block's outcome into the image's: false when the image is not rendered at all.
    bool tell(const BlockPlace& place, const BlockOutcome& o)
    {
        if (o.undecoded) {
            if (decodedAny_) {
                fault(place, place.firstRow, o.notDecoded);
            } else if (!o.notRendered.empty()) {
                problem_ = o.notRendered;
                stopped_ = true;
                return false;
            } else {
                if (undecided_.empty()) undecided_ = o.undecided;
                fault(place, o.faultRow, o.fault);
            }
        } else {
            decodedAny_ = decodedAny_ || o.decodedAny;
            if (!o.fault.empty()) fault(place, o.faultRow, o.fault);
        }
        losses_.badRows += o.badRows;
        if (o.checksumMismatch) losses_.checksumBlocks.push_back(place.number);
        return true;
    }

    void fault(const BlockPlace& place, uint64_t row, const std::string& why)
    {
        losses_.fault(row, place.firstColumn, place.plane,
                      (plan_.storage.tiled ? "tile " : "strip ") + std::to_string(place.number) +
                          ": " + why);
    }

    // Whether block k's rows are read through readRow, as the module hands them out: stored
    // strips of plane 0.
    bool readAsRows(const BandWork& w, size_t k) const
    {
        return !plan_.storage.compressed && !plan_.storage.tiled && w.blocks[k].place.plane == 0;
    }

    // The bytes w's blocks claim, of those read as they are stored.
    uint64_t claimedBytes(const BandWork& w) const
    {
        uint64_t bytes = 0;
        for (size_t k = 0; k < w.blocks.size(); ++k) {
            const uint64_t number = w.blocks[k].place.number;
            if (!readAsRows(w, k) && number < blocks_ && byteCounts_ != nullptr)
                bytes += byteCounts_[number];
        }
        return bytes;
    }

    // Block k of w told as lost whole, for why.
    static void lose(BandWork& w, size_t k, std::string why)
    {
        BandWork::Block& block = w.blocks[k];
        block.bytes = BandWork::Bytes::told;
        w.outcomes[k].kept = 0;
        w.outcomes[k].faultRow = block.place.firstRow;
        w.outcomes[k].fault = std::move(why);
    }

    // Reads block k's bytes into raw from offset on (raw only grows); false when it is told as
    // lost instead.
    bool readBlock(BandWork& w, size_t k, std::vector<uint8_t>& raw, size_t offset)
    {
        BandWork::Block& block = w.blocks[k];
        const uint64_t number = block.place.number;
        if (number >= blocks_ || byteCounts_ == nullptr) {
            lose(w, k, "the file does not list it");
            return false;
        }
        const uint32_t bytes = byteCounts_[number];
        if (bytes > fileSize_) {
            lose(w, k, "it claims more bytes than the file holds");
            return false;
        }
        // The buffer only grows: a smaller block after a larger one is not a resize that
        // zero-fills what the next larger one then overwrites.
        if (raw.size() < offset + bytes) raw.resize(offset + bytes);
        if (reader_.readRawBlock(static_cast<uint32_t>(number), raw.data() + offset) != 1) {
            lose(w, k, "it could not be read");
            return false;
        }
        if (bytes == 0 && plan_.storage.compressed) {
            lose(w, k, "no bytes are stored for it");
            return false;
        }
        block.bytes = BandWork::Bytes::inRaw;
        block.offset = offset;
        block.size = bytes;
        return true;
    }

    // Rows of a stored strip of plane 0 through readRow; the rows read before the first that
    // could not be are kept.
    void readRows(BandWork& w, size_t k)
    {
        BandWork::Block& block = w.blocks[k];
        BlockOutcome& o = w.outcomes[k];
        block.bytes = BandWork::Bytes::told;
        o.decodedAny = true;
        uint8_t* at = decoder_.output(w, k).data;
        for (uint32_t r = 0; r < block.rows; ++r, at += plan_.bands.planeRowBytes) {
            const uint64_t row = block.place.firstRow + r;
            if (reader_.readRow(static_cast<uint32_t>(row), at) != 1) {
                o.kept = r;
                o.faultRow = row;
                o.fault = "row " + std::to_string(row) + " could not be read";
                return;
            }
        }
        o.kept = block.rows;
    }

    // Every block of w read, back to back into its raw, for a task to decode.
    void readBytes(BandWork& w)
    {
        size_t end = 0;
        for (size_t k = 0; k < w.blocks.size(); ++k) {
            if (readAsRows(w, k)) readRows(w, k);
            else if (readBlock(w, k, w.raw, end)) end += w.blocks[k].size;
        }
    }

    // Every block of w read and decoded here, one after another.
    void readAndDecode(BandWork& w)
    {
        for (size_t k = 0; k < w.blocks.size(); ++k) {
            if (readAsRows(w, k)) readRows(w, k);
            else if (readBlock(w, k, buffers_.raw, 0))
                decoder_.decode(w, k, {buffers_.raw.data(), w.blocks[k].size});
        }
    }

    QvImageReader& reader_;
    const ImagePlan& plan_;
    const BandDecoder& decoder_;
    WorkPool* pool_;
    uint64_t fileSize_;
    ImageLosses& losses_;
    const BandSink& sink_;
    BandBuffers& buffers_;
    double* decodingSeconds_;
    const uint32_t* byteCounts_ = nullptr;
    uint64_t blocks_ = 0;
    std::deque<InFlight> inFlight_;  // in band order
    bool stopped_ = false;
    std::exception_ptr failure_;  // of a band's task
    std::string problem_;         // why the image is not rendered
    bool decodedAny_ = false;
    // Why the image is not rendered when no block of an unnamed coding turns out to be Deflate.
    std::string undecided_;
};

}  // namespace

std::string readImageBands(QvImageReader& reader, const ImagePlan& plan, const BandDecoder& decoder,
                           WorkPool* pool, uint64_t fileSize, ImageLosses& losses,
                           const BandSink& band, BandBuffers& buffers, double* decodingSeconds)
{
    return ImageBands(reader, plan, decoder, pool, fileSize, losses, band, buffers, decodingSeconds)
        .read();
}
