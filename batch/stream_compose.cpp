#include "batch/stream_compose.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/job_context.h"
#include "base/progress.h"
#include "formats/exif/exif_commands.h"
#include "formats/jpeg/jpeg_load.h"
#include "image/parallel.h"
#include "image/scale.h"
#include "stereo/stereo_pair.h"

namespace orv {

namespace {

constexpr int kBandRows = 64;     // picture rows composed at a time, at least (see ComposeStreamed)
constexpr int kDecodeRows = 16;   // image rows decoded at a time
constexpr int kMargin = 2;        // rows composed beyond a band each way: the interlaces read a row's neighbour
constexpr int kStrips = 4;        // strips the picture is encoded in, whatever the threads
constexpr int kConsumers = 2;     // threads composing and encoding, when there are threads

std::atomic<int> gForcedBandRows{0};

// The picture from the top: one or two parts, each a composition of the cut pair whose rows come from
// the same rows of the images. Over/under is the left image's cut above the right one's.
struct Section {
    StereoMode mode;
    int first = 0;   // its first picture row
    int height = 0;
    bool uses[2] = {true, true};
};

std::vector<Section> SectionsOf(StereoMode mode, int cutHeight) {
    if (mode == StereoMode::OverUnder)
        return {Section{StereoMode::LeftOnly, 0, cutHeight, {true, false}},
                Section{StereoMode::RightOnly, cutHeight, cutHeight, {false, true}}};
    return {Section{mode, 0, cutHeight, {true, true}}};
}

// Picture rows [top, end) of one section, with the rows composed around them: [from, to) of the section,
// two more each way unless the section ends there, and the rows below `to` an even count, so that the
// row pairs of the interlaces (counted from the bottom) fall as they do in the whole. Five in all, the
// third above or below as the parity asks, so that bands of one height read images of one height.
struct Band {
    int section = 0;
    int top = 0, end = 0;  // section rows
    int from = 0, to = 0;
    int picture = 0;       // the picture row of `top`
};

Band MakeBand(const Section& s, int index, int top, int end) {
    Band b;
    b.section = index;
    b.top = top;
    b.end = end;
    b.picture = s.first + top;
    const int below = s.height - end;
    const int under = kMargin + (below - kMargin) % 2;
    b.to = below <= kMargin + 1 ? s.height : end + under;
    b.from = std::max(0, top - (2 * kMargin + 1 - under));
    return b;
}

// The rows of one image that are decoded and not yet given up by every band that reads them, in a ring
// of `capacity` rows.
struct RowStore {
    JpegRowReader reader;
    int width = 0, height = 0;
    int capacity = 0;
    size_t rowBytes = 0;
    HDIB ring;  // an image's rows, for the way large ones are mapped (huge pages, blocks reused)
    int decoded = 0;
    int low[kConsumers] = {INT_MAX, INT_MAX};  // the first row each consumer may still read
    int pending = INT_MAX;                     // the first row the strips nobody has taken yet read

    uint8_t* Row(int row) { return DibRow(ring, row % capacity); }
    int Lowest() const { return std::min(pending, *std::min_element(std::begin(low), std::end(low))); }
};

struct Pipeline {
    // What to make.
    int width = 0, height = 0;  // of the images
    SideCrop crop;
    int offsetX = 0;
    const ComposeContext* compose = nullptr;
    StreamOutput output;
    std::vector<Section> sections;
    int pictureWidth = 0, pictureHeight = 0;
    int start[2] = {0, 0};  // the image row (from the top) of each side's first cut row
    int bandRows = kBandRows;
    int stripRows = 0;
    int strips = 0;
    bool threaded = false;

    RowStore stores[2];
    std::mutex mutex;  // guards the stores' counts and marks, the next strip and the failure
    std::condition_variable changed;
    int nextStrip = 0;
    StreamedPicture::Failure failure = StreamedPicture::Failure::None;
    std::atomic<bool> abort{false};
    std::atomic<int> rowsDone{0};

    std::vector<JpegStrip> stripBytes;
    HDIB preview;
    std::vector<int> previewColumns;  // byte offsets in a picture row
    std::vector<int> previewRowOf;    // for each picture row from the top, its preview row (bottom-up), or -1

    void Fail(StreamedPicture::Failure why) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (failure == StreamedPicture::Failure::None) failure = why;
        }
        abort = true;
        changed.notify_all();
    }
};

// The image rows (from the top) band `b` reads of `side`: [first, end), empty when it reads none.
void RowsRead(const Pipeline& p, const Band& b, int side, int* first, int* end) {
    const Section& s = p.sections[size_t(b.section)];
    if (!s.uses[side]) {
        *first = *end = INT_MAX;
        return;
    }
    *first = p.start[side] + b.from;
    *end = p.start[side] + b.to;
}

// The bands of a strip of picture rows [top, end), in order: in each section, bands of bandRows rows,
// the last one the rest (so that most bands, and the images they read, have one size, and none is
// larger: a smaller one takes the memory of the ones before).
std::vector<Band> BandsOf(const Pipeline& p, int top, int end) {
    std::vector<Band> bands;
    for (size_t i = 0; i < p.sections.size(); ++i) {
        const Section& s = p.sections[i];
        const int a = std::max(top, s.first) - s.first, z = std::min(end, s.first + s.height) - s.first;
        for (int k = a; k < z; k += p.bandRows) bands.push_back(MakeBand(s, int(i), k, std::min(z, k + p.bandRows)));
    }
    return bands;
}

// The first row of `side` that bands [from, end) read; INT_MAX when none does.
int FirstRowRead(const Pipeline& p, const std::vector<Band>& bands, size_t from, int side) {
    int first = INT_MAX;
    for (size_t i = from; i < bands.size(); ++i) {
        int a = 0, z = 0;
        RowsRead(p, bands[i], side, &a, &z);
        first = std::min(first, a);
    }
    return first;
}

std::vector<Band> BandsOfStrip(const Pipeline& p, int index) {
    return BandsOf(p, index * p.stripRows, std::min(p.pictureHeight, (index + 1) * p.stripRows));
}

// Gives consumer `c` strip `index` (none when past the last) and the strips after `next` to nobody
// yet; the caller holds the lock.
void Assign(Pipeline& p, int c, int index, int next) {
    for (int side = 0; side < 2; ++side) {
        RowStore& store = p.stores[side];
        if (c >= 0) store.low[c] = index < p.strips ? FirstRowRead(p, BandsOfStrip(p, index), 0, side) : INT_MAX;
        store.pending = INT_MAX;
        for (int later = next; later < p.strips && store.pending == INT_MAX; ++later)
            store.pending = FirstRowRead(p, BandsOfStrip(p, later), 0, side);
    }
    p.nextStrip = next;
}

// Decodes the next rows of `side` as far as the ring allows. Without threads it never waits: the
// caller decodes what it needs when it needs it. False once the pipeline is aborted or the image ends.
bool DecodeSome(Pipeline& p, int side) {
    RowStore& store = p.stores[side];
    int first = 0, count = 0;
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        p.changed.wait(lock, [&] {
            return p.abort || store.decoded >= store.height || store.decoded - store.Lowest() < store.capacity;
        });
        if (p.abort || store.decoded >= store.height) return false;
        first = store.decoded;
        const int lowest = store.Lowest();
        const int room = lowest == INT_MAX ? store.capacity : store.capacity - (first - lowest);
        count = std::min({kDecodeRows, store.height - first, room});
    }
    uint8_t* rows[kDecodeRows];
    for (int k = 0; k < count; ++k) rows[k] = store.Row(first + k);
    if (!store.reader.Read(rows, count)) {
        p.Fail(StopRequested() ? StreamedPicture::Failure::Stopped
                               : side == 0 ? StreamedPicture::Failure::Left : StreamedPicture::Failure::Right);
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        store.decoded = first + count;
    }
    p.changed.notify_all();
    return true;
}

// Waits until rows [.., end) of `side` are decoded (decoding them itself without threads).
bool RowsReady(Pipeline& p, int side, int end) {
    RowStore& store = p.stores[side];
    if (!p.threaded) {
        while (store.decoded < end)
            if (!DecodeSome(p, side)) return false;
        return true;
    }
    std::unique_lock<std::mutex> lock(p.mutex);
    p.changed.wait(lock, [&] { return p.abort || store.decoded >= end; });
    return !p.abort;
}

// Image rows [first, end) of `side` as a bottom-up image of their own, in `band` (kept from band to
// band: most bands have the same size, and fresh memory costs a page fault per page).
bool BandImage(Pipeline& p, int side, int first, int end, HDIB& band) {
    RowStore& store = p.stores[side];
    if (DibWidth(band) != store.width || DibHeight(band) != end - first) {
        band = {};  // its memory serves the new one
        band = DibCreate(store.width, end - first, 24);
    }
    if (!band) return false;
    for (int row = first; row < end; ++row) std::memcpy(DibRow(band, end - 1 - row), store.Row(row), store.rowBytes);
    return true;
}

// Composes band `b`; its rows are then the picture's rows b.picture .. (top first from row
// b.top - b.from of the result's top).
HDIB ComposeBand(Pipeline& p, const Band& b, HDIB (&images)[2]) {
    const Section& s = p.sections[size_t(b.section)];
    for (int side = 0; side < 2; ++side) {
        if (!s.uses[side]) continue;
        int first = 0, end = 0;
        RowsRead(p, b, side, &first, &end);
        if (!RowsReady(p, side, end)) return {};
        if (!BandImage(p, side, first, end, images[side])) {
            p.Fail(StreamedPicture::Failure::Memory);
            return {};
        }
    }
    // One side alone is composed from its own rows given as both.
    const HDIB& left = s.uses[0] ? images[0] : images[1];
    const HDIB& right = s.uses[1] ? images[1] : images[0];
    HDIB composed = ComposeOutput(left, right, s.mode, p.offsetX, 0, false, *p.compose);
    if (!composed || DibWidth(composed) != p.pictureWidth || DibHeight(composed) != b.to - b.from) {
        p.Fail(StreamedPicture::Failure::Memory);
        return {};
    }
    return composed;
}

// The preview rows that band `b` holds, copied out of its composed rows.
void SamplePreview(Pipeline& p, const Band& b, const HDIB& composed) {
    const int h = DibHeight(composed);
    for (int row = b.top; row < b.end; ++row) {
        const int target = p.previewRowOf[size_t(b.picture + row - b.top)];
        if (target < 0) continue;
        const uint8_t* from = DibRow(composed, h - 1 - (row - b.from));
        uint8_t* to = DibRow(p.preview, target);
        for (size_t x = 0; x < p.previewColumns.size(); ++x) std::memcpy(to + 3 * x, from + p.previewColumns[x], 3);
    }
}

// Sets consumer `c`'s marks to what bands [from, ..) of its strip read.
void Mark(Pipeline& p, int c, const std::vector<Band>& bands, size_t from) {
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        for (int side = 0; side < 2; ++side) p.stores[side].low[c] = FirstRowRead(p, bands, from, side);
    }
    p.changed.notify_all();
}

// Composes and encodes strip `index`; false once the pipeline is aborted.
bool MakeStrip(Pipeline& p, int c, int index, bool reports) {
    const int top = index * p.stripRows, end = std::min(p.pictureHeight, top + p.stripRows);
    const std::vector<Band> bands = BandsOf(p, top, end);
    JpegStripEncoder encoder;
    if (!encoder.Start(p.pictureWidth, end - top, p.output.kind, p.output.quality, p.output.settings)) {
        p.Fail(StreamedPicture::Failure::Memory);
        return false;
    }
    std::vector<const uint8_t*> rows;
    HDIB images[2];
    for (size_t i = 0; i < bands.size(); ++i) {
        if (p.abort) return false;
        if (StopRequested()) {
            p.Fail(StreamedPicture::Failure::Stopped);
            return false;
        }
        const Band& b = bands[i];
        const HDIB composed = ComposeBand(p, b, images);
        if (!composed) return false;
        // The rows of the images are given up as soon as they are composed.
        Mark(p, c, bands, i + 1);
        SamplePreview(p, b, composed);
        const int h = DibHeight(composed);
        rows.clear();
        for (int row = b.top; row < b.end; ++row) rows.push_back(DibRow(composed, h - 1 - (row - b.from)));
        if (!encoder.Write(rows.data(), int(rows.size()))) {
            p.Fail(StreamedPicture::Failure::Memory);
            return false;
        }
        const int done = p.rowsDone += b.end - b.top;
        if (reports) ReportProgress(kWriting, int(int64_t(done) * 100 / p.pictureHeight));
    }
    p.stripBytes[size_t(index)] = encoder.Finish();
    if (p.stripBytes[size_t(index)].size == 0) {
        p.Fail(StreamedPicture::Failure::Memory);
        return false;
    }
    return true;
}

// Consumer `c`: strips in turn, starting with `first`, until none is left.
void Consume(Pipeline& p, int c, int first) {
    for (int index = first; index < p.strips;) {
        if (!MakeStrip(p, c, index, c == 0)) break;
        // The marks go straight to the next strip's first rows: nothing it reads can be given up between.
        const std::lock_guard<std::mutex> lock(p.mutex);
        index = p.nextStrip;
        Assign(p, c, index, std::min(p.strips, index + 1));
    }
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        for (RowStore& store : p.stores) store.low[c] = INT_MAX;
    }
    p.changed.notify_all();
}

}  // namespace

void SetStreamBandRows(int rows) { gForcedBandRows = rows; }

bool StreamsInBands(StereoMode mode) {
    switch (mode) {
    case StereoMode::SideBySide:
    case StereoMode::SideBySideMirrorRight:
    case StereoMode::SideBySideMirrorLeft:
    case StereoMode::SideBySideMirrorBoth:
    case StereoMode::Iz3d:
    case StereoMode::AdjustmentView:
    case StereoMode::HalfWidthSideBySide:
    case StereoMode::OverUnder:
    case StereoMode::RowInterlace:
    case StereoMode::ColumnInterlace:
    case StereoMode::GreyAnaglyph:
    case StereoMode::ColourAnaglyph:
    case StereoMode::SharpLcd:
    case StereoMode::DlpCheckerboard:
    case StereoMode::TripleLeftRightLeft:
    case StereoMode::LeftOnly:
    case StereoMode::RightOnly:
    case StereoMode::Alternate: return true;
    default: return false;
    }
}

bool StreamedPictureSize(int width, int height, StereoMode mode, int offsetX, int offsetY,
                         const ComposeContext& compose, int* pictureWidth, int* pictureHeight) {
    if (!StreamsInBands(mode) || width < 1 || height < 1) return false;
    const SideCrop crop = OffsetsToCrop(width, height, offsetX, offsetY, false);
    const int cutHeight = height - crop.leftSkipY - crop.rightSkipY;
    if (cutHeight < 1 || width - crop.leftSkipX - crop.rightSkipX < 1) return false;
    // The width is what the composer makes of two rows.
    const HDIB row = DibCreate(width, 2, 24);
    const StereoMode one = mode == StereoMode::OverUnder ? StereoMode::LeftOnly : mode;
    const HDIB composed = row ? ComposeOutput(row, row, one, offsetX, 0, false, compose) : HDIB();
    if (!composed) return false;
    *pictureWidth = DibWidth(composed);
    *pictureHeight = mode == StereoMode::OverUnder ? 2 * cutHeight : cutHeight;
    return *pictureHeight <= kDibMaxSide;
}

StreamedPicture ComposeStreamed(const StreamInput& left, const StreamInput& right, int width, int height,
                                StereoMode mode, int offsetX, int offsetY, const ComposeContext& compose,
                                const StreamOutput& output) {
    StreamedPicture result;
    auto p = std::make_unique<Pipeline>();
    p->width = width;
    p->height = height;
    p->crop = OffsetsToCrop(width, height, offsetX, offsetY, false);
    p->offsetX = offsetX;
    p->compose = &compose;
    p->output = output;
    int sampledWidth = 0, sampledHeight = 0;
    if (!StreamedPictureSize(width, height, mode, offsetX, offsetY, compose, &p->pictureWidth, &p->pictureHeight) ||
        !ExifThumbnailSampleSize(p->pictureWidth, p->pictureHeight, &sampledWidth, &sampledHeight)) {
        result.failure = StreamedPicture::Failure::NotStreamable;
        return result;
    }
    const int cutHeight = height - p->crop.leftSkipY - p->crop.rightSkipY;
    p->sections = SectionsOf(mode, cutHeight);
    // Rows count from the bottom in the crop: a side's cut starts below the rows the other side skips.
    p->start[0] = p->crop.rightSkipY;
    p->start[1] = p->crop.leftSkipY;
    p->threaded = JobThreads() >= 2;
    // Band images of a megabyte at least: those are mapped (in huge pages where the system has them),
    // and each band takes the blocks of the one before; smaller ones would come from malloc, which
    // gives the memory back to the system when they are freed, and every band would pay its page faults
    // again. Strips hold whole bands, all of one height but the picture's last, which is smaller, so
    // that the same blocks serve every band.
    const size_t narrowest = 3 * size_t(std::min(width, p->pictureWidth));
    const int forced = gForcedBandRows;
    const int rows = forced > 0 ? forced : std::max(kBandRows, int((kDibMappedBytes + narrowest - 1) / narrowest));
    p->bandRows = (rows + kJpegStripRows - 1) / kJpegStripRows * kJpegStripRows;
    // Strip heights do not depend on the threads: the bytes are the same either way.
    p->stripRows = std::max(p->bandRows, (p->pictureHeight / kStrips + p->bandRows - 1) / p->bandRows * p->bandRows);
    p->strips = (p->pictureHeight + p->stripRows - 1) / p->stripRows;
    p->stripBytes.resize(size_t(p->strips));

    const StreamInput* inputs[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        RowStore& store = p->stores[side];
        if (!store.reader.Open(inputs[side]->data, inputs[side]->size) || store.reader.Width() != width ||
            store.reader.Height() != height) {
            result.failure = StreamedPicture::Failure::NotStreamable;
            return result;
        }
        store.width = width;
        store.height = height;
        store.rowBytes = size_t(width) * 3;
        // With threads, the decoders may run an eighth of an image and two bands ahead of the strip that
        // lags, so that each consumer has rows while the other works (more gains nothing measurable, and
        // costs memory); alone, a few bands' rows are enough.
        store.capacity = std::min(height, p->threaded ? height / 8 + 2 * p->bandRows : 2 * p->bandRows + 2 * kDecodeRows);
        store.ring = DibCreate(width, store.capacity, 24);
        if (!store.ring) {
            result.failure = StreamedPicture::Failure::Memory;
            return result;
        }
    }
    p->preview = DibCreate(sampledWidth, sampledHeight, 24);
    if (!p->preview) {
        result.failure = StreamedPicture::Failure::Memory;
        return result;
    }
    for (const int x : NearestSampleIndices(p->pictureWidth, sampledWidth)) p->previewColumns.push_back(3 * x);
    p->previewRowOf.assign(size_t(p->pictureHeight), -1);
    const std::vector<int> sampledRows = NearestSampleIndices(p->pictureHeight, sampledHeight);
    for (size_t i = 0; i < sampledRows.size(); ++i) p->previewRowOf[size_t(p->pictureHeight - 1 - sampledRows[i])] = int(i);

    if (p->threaded) {
        // Each consumer starts on a strip of its own; its marks are set before any decoder runs.
        const int consumers = std::min(kConsumers, p->strips);
        for (int c = 0; c < consumers; ++c) Assign(*p, c, c, consumers);
        RunTogether(2 + consumers, [&](int task) {
            if (task < consumers) Consume(*p, task, task);
            else
                while (DecodeSome(*p, task - consumers)) {}
        });
    } else {
        Assign(*p, 0, 0, 1);
        Consume(*p, 0, 0);
        // The rest of each file is decoded all the same: a file damaged below the cut fails as it does
        // when it is read whole.
        for (int side = 0; side < 2 && !p->abort; ++side)
            while (DecodeSome(*p, side)) {}
    }
    if (p->failure != StreamedPicture::Failure::None || p->abort) {
        result.failure = p->failure != StreamedPicture::Failure::None ? p->failure : StreamedPicture::Failure::Stopped;
        return result;
    }
    result.strips = std::move(p->stripBytes);
    result.preview = std::move(p->preview);
    result.width = p->pictureWidth;
    result.height = p->pictureHeight;
    return result;
}

}  // namespace orv
