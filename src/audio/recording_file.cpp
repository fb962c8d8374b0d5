// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/recording_file.h"

#include "core/error_reasons.h"
#include "core/file_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <sndfile.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace taktstube::recording {

namespace {

const QString CANNOT_START = u"Die Aufnahme lässt sich nicht in „%1“ anlegen: %2"_s;
const QString CANNOT_GO_ON = u"Die Aufnahme lässt sich nicht weiterschreiben: %1"_s;
const QString CANNOT_SAVE =
    u"Die Aufnahme ließ sich nicht als „%1“ speichern: %2 Sie bleibt erhalten und wird beim "
    u"nächsten Start angeboten."_s;
const QString CANNOT_WRITE = u"„%1“ ließ sich nicht schreiben: %2"_s;
const QString CANNOT_READ = u"Die unfertige Aufnahme „%1“ lässt sich nicht lesen: %2"_s;

// The leading dot hides the files. A recording is a pair with the same base name and two suffixes;
// list_unfinished finds the notes by this prefix and derives the audio's name from theirs.
const QString PREFIX = u".aufnahme-"_s;
const QString AUDIO_SUFFIX = u".pcm"_s;
const QString NOTES_SUFFIX = u".takt"_s;
// Has to be the first line of a notes file exactly, or read_notes rejects the whole file.
const QByteArray NOTES_HEADER = "Taktstube-Aufnahme 1";
// The beat grid in the FLAC file's comment begins with this.
const QByteArray GRID_HEADER = "Taktstube-Takt 1";
constexpr qint64 CHUNK_FRAMES = 1 << 16;

// Raised while the text in errno is still that of the failed call.
[[noreturn]] void fail(const QString& pattern, const QString& name, int error_number) {
    const QString why = reasons::of_system_error(error_number);
    // Patterns with a name take it as %1 and the reason as %2. CANNOT_GO_ON has one place only, so
    // its callers pass an empty name.
    throw FileError(name.isEmpty() ? pattern.arg(why) : pattern.arg(name, why), why);
}

// Beats are stored as runs: within a run of n beats after frame F that span S frames, beat i
// lies at F + i·S/n rounded half up. The metronome places beats by whole-millisecond intervals
// rounded to frames exactly so, so a run lasts until the tempo changes.
qint64 run_frame(qint64 from, qint64 span, qint64 count, qint64 i) {
    // A span of 1001 over 2 beats puts beat 1 at (2002 + 2) / 4 = 501, so 500.5 goes up. For i =
    // count the result is exactly from + span, which is why a run's last beat is never off. The
    // count must not be zero.
    return from + (2 * i * span + count) / (2 * count);
}

// Writes the first frame, then each run as "span/count", taking every run as long as it will go.
// Beats at 0, 24000, 48000 and 66000 become "0 48000/2 18000/1": three steps over 66000 would put
// the first beat at 22000, so the first run ends after two.
QByteArray encode_beats(const std::vector<rhythm::GridPoint>& beats) {
    if (beats.empty()) {
        return "-";
    }
    QByteArray text = QByteArray::number(beats.front().frame);
    size_t start = 0;
    while (start + 1 < beats.size()) {
        // A single step always fits its own span, so each run has at least one beat and the outer
        // loop moves on.
        size_t count = 1;
        while (start + count + 1 < beats.size()) {
            const qint64 span = beats[start + count + 1].frame - beats[start].frame;
            bool fits = true;
            // A longer run has a new span, which can shift the rounding of every beat inside it.
            // So all of them are checked again, not just the one added.
            for (size_t i = 1; i <= count + 1 && fits; ++i) {
                fits = beats[start + i].frame ==
                       run_frame(beats[start].frame, span, qint64(count + 1), qint64(i));
            }
            if (!fits) {
                break;
            }
            ++count;
        }
        text += ' ' + QByteArray::number(beats[start + count].frame - beats[start].frame) + '/' +
                QByteArray::number(qint64(count));
        // The last beat of this run is the starting point of the next; decode_beats continues from
        // the last beat in the same way.
        start += count;
    }
    return text;
}

// Bar lines as the index of the first beat that starts a bar, then the lengths of the bars in
// beats, repeated lengths as "length*times".
QByteArray encode_bars(const std::vector<rhythm::GridPoint>& beats) {
    // Bars starting at beats 0, 4, 8 and 11 become "0 4*2 3*1". Beats before the first bar line
    // are covered by the leading index, and those after the last one are not mentioned.
    std::vector<qint64> starts;
    for (size_t i = 0; i < beats.size(); ++i) {
        if (beats[i].bar_start) {
            starts.push_back(qint64(i));
        }
    }
    if (starts.empty()) {
        return "-";
    }
    QByteArray text = QByteArray::number(starts.front());
    for (size_t i = 1; i < starts.size();) {
        const qint64 length = starts[i] - starts[i - 1];
        size_t times = 1;
        while (i + times < starts.size() && starts[i + times] - starts[i + times - 1] == length) {
            ++times;
        }
        text += ' ' + QByteArray::number(length) + '*' + QByteArray::number(qint64(times));
        i += times;
    }
    return text;
}

// Gives one line of seven fields parted by semicolons, the number decode_grid insists on. Percent
// encoding keeps semicolons and blanks in the rhythm's name from splitting a field. Empty lists
// are written as "-", so they differ from a missing field.
QByteArray encode_grid(const RecordingInfo& info) {
    QByteArray tempo;
    for (const TempoChange& change : info.tempo_changes) {
        tempo += (tempo.isEmpty() ? "" : " ") + QByteArray::number(change.frame) + ':' +
                 QByteArray::number(change.bpm);
    }
    return GRID_HEADER + "; rate " + QByteArray::number(info.sample_rate) + "; bpm " +
           QByteArray::number(info.bpm) + "; rhythm " + QUrl::toPercentEncoding(info.rhythm) +
           "; tempo " + (tempo.isEmpty() ? QByteArray("-") : tempo) + "; beats " +
           encode_beats(info.beats) + "; bars " + encode_bars(info.beats);
}

// Empty text, stray letters and values beyond 64 bits give nothing, so callers can tell them from
// a real 0.
std::optional<qint64> number(const QByteArray& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Rebuilds the beats from encode_beats with no bar starts; decode_bars marks those afterwards. On
// failure the vector may hold some beats already, so the caller has to drop it.
bool decode_beats(const QByteArray& text, std::vector<rhythm::GridPoint>& beats) {
    if (text == "-") {
        return true;
    }
    const QList<QByteArray> parts = text.split(' ');
    const auto first = number(parts.front());
    if (!first) {
        return false;
    }
    beats.push_back({*first, false});
    for (qsizetype part = 1; part < parts.size(); ++part) {
        const QList<QByteArray> run = parts[part].split('/');
        // A run must be exactly two numbers. The count has to be positive since run_frame divides
        // by it, and the span may be 0 but not negative, so the frames never go backwards.
        const auto span = run.size() == 2 ? number(run[0]) : std::nullopt;
        const auto count = run.size() == 2 ? number(run[1]) : std::nullopt;
        // No recording has more beats than this (a day at 1000 BPM).
        if (!span || !count || *count <= 0 || *span < 0 ||
            qint64(beats.size()) + *count > 1'440'000) {
            return false;
        }
        // Taken before the loop, because back() changes with each beat added while the run is
        // measured from its start.
        const qint64 from = beats.back().frame;
        for (qint64 i = 1; i <= *count; ++i) {
            beats.push_back({run_frame(from, *span, *count, i), false});
        }
    }
    return true;
}

// Works on indices into the beats, so these must be decoded first. "0 4*2 3*1" marks beats 0, 4, 8
// and 11 and therefore needs at least 12 beats; an index past the end makes the text invalid.
bool decode_bars(const QByteArray& text, std::vector<rhythm::GridPoint>& beats) {
    if (text == "-") {
        return true;
    }
    const QList<QByteArray> parts = text.split(' ');
    const auto first = number(parts.front());
    if (!first || *first < 0 || *first >= qint64(beats.size())) {
        return false;
    }
    qint64 index = *first;
    beats[size_t(index)].bar_start = true;
    for (qsizetype part = 1; part < parts.size(); ++part) {
        const QList<QByteArray> run = parts[part].split('*');
        const auto length = run.size() == 2 ? number(run[0]) : std::nullopt;
        const auto times = run.size() == 2 ? number(run[1]) : std::nullopt;
        if (!length || !times || *length <= 0 || *times <= 0 ||
            index + *length * *times >= qint64(beats.size())) {
            return false;
        }
        for (qint64 i = 0; i < *times; ++i) {
            index += *length;
            beats[size_t(index)].bar_start = true;
        }
    }
    return true;
}

// Takes all or nothing: one bad field rejects the whole grid, unlike read_notes, which passes over
// bad lines. The fields after the header are looked up by name, so their order does not matter.
std::optional<RecordingInfo> decode_grid(const QByteArray& text) {
    const QList<QByteArray> fields = text.split(';');
    if (fields.size() != 7 || fields[0] != GRID_HEADER) {
        return std::nullopt;
    }
    QHash<QByteArray, QByteArray> values;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QByteArray field = fields[i].trimmed();
        // An empty value leaves its name alone once trimmed ("rhythm" without a rhythm).
        const qsizetype blank = field.indexOf(' ');
        if (blank < 0) {
            values.insert(field, {});
        } else {
            values.insert(field.left(blank), field.mid(blank + 1));
        }
    }
    RecordingInfo info;
    // A missing field reads as empty text and fails as a number. The rhythm may rightly be empty,
    // so only its presence is tested.
    const auto rate = number(values.value("rate"));
    const auto bpm = number(values.value("bpm"));
    if (!rate || !bpm || !values.contains("rhythm")) {
        return std::nullopt;
    }
    info.sample_rate = int(*rate);
    info.bpm = int(*bpm);
    info.rhythm = QUrl::fromPercentEncoding(values.value("rhythm"));
    // A missing tempo field is rejected too: empty text splits into one entry without a colon,
    // which is not a pair.
    const QByteArray tempo = values.value("tempo");
    if (tempo != "-") {
        for (const QByteArray& entry : tempo.split(' ')) {
            const QList<QByteArray> pair = entry.split(':');
            const auto frame = pair.size() == 2 ? number(pair[0]) : std::nullopt;
            const auto change = pair.size() == 2 ? number(pair[1]) : std::nullopt;
            if (!frame || !change) {
                return std::nullopt;
            }
            info.tempo_changes.push_back({*frame, int(*change)});
        }
    }
    if (!decode_beats(values.value("beats"), info.beats) ||
        !decode_bars(values.value("bars"), info.beats)) {
        return std::nullopt;
    }
    return info;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

// Reads up to the given number of frames into the buffer; returns how many it read.
using Source = std::function<qint64(qint16*, qint64)>;

// Lies in the target's own folder, so the later rename stays within one file system. The random
// number keeps two writes to the same target apart.
QString hidden_twin(const QString& target) {
    const QFileInfo file(target);
    return file.dir().filePath(
        u".%1-%2.part"_s.arg(file.fileName())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// The FLAC file goes to a hidden name first and is renamed into place once it is whole and on
// the disk; on failure the hidden file is removed and errno of the failure is returned.
void encode_flac(const QString& target, const RecordingInfo& info, const Source& source) {
    const QString name = QFileInfo(target).fileName();
    const QString part = hidden_twin(target);
    const QByteArray part_name = QFile::encodeName(part);
    // Throws through fail() and does not come back, so the code after each check can rely on
    // success. The number is passed by value because removing the file may change errno.
    auto failed = [&](int error_number) {
        QFile::remove(part);
        fail(CANNOT_WRITE, name, error_number);
    };
    SF_INFO format{};
    format.samplerate = info.sample_rate;
    format.channels = 1;
    format.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    // Cleared before calls that may fail without setting errno, so that an old number is not
    // reported as the reason.
    errno = 0;
    Sndfile file(sf_open(part_name.constData(), SFM_WRITE, &format));
    if (!file) {
        failed(errno);
    }
    // The strings must be set before the first audio.
    const QByteArray grid = encode_grid(info);
    const QByteArray started = info.started.to_iso_seconds().toUtf8();
    if (sf_set_string(file.get(), SF_STR_COMMENT, grid.constData()) != 0 ||
        sf_set_string(file.get(), SF_STR_SOFTWARE, "Taktstube") != 0 ||
        (info.started.is_valid() &&
         sf_set_string(file.get(), SF_STR_DATE, started.constData()) != 0)) {
        failed(0);
    }
    std::vector<qint16> chunk(CHUNK_FRAMES);
    qint64 written = 0;
    for (;;) {
        // The source returns 0 at the end of the audio and a negative count on failure, with the
        // reason left in errno.
        const qint64 frames = source(chunk.data(), CHUNK_FRAMES);
        if (frames < 0) {
            failed(errno);
        }
        if (frames == 0) {
            break;
        }
        errno = 0;
        if (sf_writef_short(file.get(), chunk.data(), frames) != frames) {
            failed(errno);
        }
        written += frames;
    }
    errno = 0;
    // Closing writes out what the encoder still holds, so its result matters. The handle is
    // released first, or the smart pointer would close it a second time.
    const int closed = sf_close(file.release());
    if (closed != 0) {
        failed(errno);
    }
    // Whatever went wrong unreported in the encoder shows in the file read back.
    SF_INFO check{};
    Sndfile reread(sf_open(part_name.constData(), SFM_READ, &check));
    if (!reread || check.frames != written) {
        // A file that cannot be opened again or has too few frames brings no dependable error
        // number, so it is reported as a full disk.
        failed(ENOSPC);
    }
    reread.reset();
#ifdef Q_OS_UNIX
    // fsync works on the file, not on the handle that wrote it, so a fresh read-only one will do.
    // It comes before the rename so that the final name is not given to data still waiting in
    // memory.
    QFile synced(part);
    if (!synced.open(QIODevice::ReadOnly) || ::fsync(synced.handle()) != 0) {
        failed(errno);
    }
#endif
    errno = 0;
    // On Unix this replaces an existing target in one step: the name leads to the old file or to
    // the whole new one.
    if (::rename(part_name.constData(), QFile::encodeName(target).constData()) != 0) {
        failed(errno);
    }
}

// The lines of a notes file; a line cut short by a kill (no line end) is left out.
std::optional<RecordingInfo> read_notes(const QByteArray& text) {
    // Text that ends in a line end splits into a last empty piece, and text cut short into a last
    // partial one. Dropping the last piece is right in both cases: "a\nb" keeps only "a".
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    if (lines.isEmpty() || lines.front() != NOTES_HEADER) {
        return std::nullopt;
    }
    RecordingInfo info;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype blank = line.indexOf(' ');
        const QByteArray key = line.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line.mid(blank + 1);
        const QList<QByteArray> pair = value.split(' ');
        // Unknown keys and values that do not parse are passed over, so one damaged line costs
        // only itself. Beats and tempo changes add up in file order; for the other keys a later
        // valid line replaces an earlier one.
        if (key == "rate" && number(value)) {
            info.sample_rate = int(*number(value));
        } else if (key == "song" && number(value)) {
            info.song_id = number(value);
        } else if (key == "started") {
            info.started =
                LocalDateTime::from_iso(std::string_view(value.constData(), size_t(value.size())))
                    .value_or(LocalDateTime{});
        } else if (key == "bpm" && number(value)) {
            info.bpm = int(*number(value));
        } else if (key == "rhythm") {
            info.rhythm = QUrl::fromPercentEncoding(value);
        } else if (key == "tempo" && pair.size() == 2 && number(pair[0]) && number(pair[1])) {
            info.tempo_changes.push_back({*number(pair[0]), int(*number(pair[1]))});
        } else if (key == "beat" && pair.size() == 2 && number(pair[0]) &&
                   (pair[1] == "0" || pair[1] == "1")) {
            info.beats.push_back({*number(pair[0]), pair[1] == "1"});
        }
    }
    return info;
}

// The trailing 1 or 0 says whether the beat starts a bar; read_notes accepts nothing else there.
QByteArray beat_line(const rhythm::GridPoint& beat) {
    return "beat " + QByteArray::number(beat.frame) + (beat.bar_start ? " 1" : " 0");
}

QByteArray tempo_line(const TempoChange& change) {
    return "tempo " + QByteArray::number(change.frame) + ' ' + QByteArray::number(change.bpm);
}

} // namespace

// Creates the notes file with all that is known at the start, then the empty audio file. Either
// both exist afterwards or the constructor throws. NewOnly refuses a name already taken, so
// another recording is not overwritten.
RecordingWriter::RecordingWriter(const QString& folder, const RecordingInfo& info)
    : m_info(info) {
    const LocalDateTime now = info.started.is_valid() ? info.started : LocalDateTime::now();
    const QString base = QDir(folder).filePath(
        PREFIX + now.date.toString(u"yyyyMMdd"_s) + u'-' + now.time.toString(u"HHmmss"_s) + u'-' +
        u"%1"_s.arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    m_notes = std::make_unique<QFile>(base + NOTES_SUFFIX);
    m_audio = std::make_unique<QFile>(base + AUDIO_SUFFIX);
    // Unbuffered: each write reaches the system at once and outlives a killed program.
    errno = 0;
    if (!m_notes->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        fail(CANNOT_START, folder, errno);
    }
    QByteArray head = NOTES_HEADER + "\nrate " + QByteArray::number(info.sample_rate) + '\n';
    if (info.song_id) {
        head += "song " + QByteArray::number(*info.song_id) + '\n';
    }
    head += "started " + now.to_iso_seconds().toUtf8() + "\nbpm " + QByteArray::number(info.bpm) +
            "\nrhythm " + QUrl::toPercentEncoding(info.rhythm) + '\n';
    for (const TempoChange& change : info.tempo_changes) {
        head += tempo_line(change) + '\n';
    }
    for (const rhythm::GridPoint& beat : info.beats) {
        head += beat_line(beat) + '\n';
    }
    errno = 0;
    // The audio is opened only once the notes are written whole. If either step fails, the notes
    // are removed again, after errno is saved, so that no notes without audio turn up in
    // list_unfinished.
    if (m_notes->write(head) != head.size() ||
        !m_audio->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const int error_number = errno;
        m_notes->remove();
        fail(CANNOT_START, folder, error_number);
    }
    // The caller may have given no start time. Kept here so that the FLAC file gets the same one
    // as the notes.
    m_info.started = now;
}

RecordingWriter::~RecordingWriter() = default;

QString RecordingWriter::audio_path() const {
    return m_audio->fileName();
}

QString RecordingWriter::notes_path() const {
    return m_notes->fileName();
}

// Appends the samples as two bytes each, low byte first on every machine, as recover reads them.
// m_frames grows only after a complete write, so it always marks the end of the whole blocks.
void RecordingWriter::write(std::span<const qint16> samples) {
    if (samples.empty()) {
        return;
    }
    QByteArray bytes(qsizetype(samples.size() * 2), Qt::Uninitialized);
    qToLittleEndian<qint16>(samples.data(), qsizetype(samples.size()), bytes.data());
    errno = 0;
    const qint64 written = m_audio->write(bytes);
    if (written != bytes.size()) {
        const int error_number = errno;
        // A partly written block would shift every later sample by its odd byte.
        if (written > 0) {
            // With 1000 frames written before, a block that breaks off after 101 bytes is cut back
            // to byte 2000, and a later write goes on from there.
            m_audio->resize(m_frames * 2);
            m_audio->seek(m_frames * 2);
        }
        fail(CANNOT_GO_ON, {}, error_number);
    }
    m_frames += qint64(samples.size());
}

// Line and line end go out in one write. If only part of it arrives, the line end is missing,
// which is how read_notes tells a cut line.
void RecordingWriter::write_line(const QByteArray& line) {
    errno = 0;
    if (m_notes->write(line + '\n') != line.size() + 1) {
        fail(CANNOT_GO_ON, {}, errno);
    }
}

// The file comes first: if that write throws, the list in memory stays without the beat.
// change_tempo keeps the same order.
void RecordingWriter::add_beat(const rhythm::GridPoint& beat) {
    write_line(beat_line(beat));
    m_info.beats.push_back(beat);
}

void RecordingWriter::change_tempo(const TempoChange& change) {
    write_line(tempo_line(change));
    m_info.tempo_changes.push_back(change);
}

// Saves by the same path as a recovery after a crash, but with the info and frame count from
// memory instead of the notes. On failure both raw files stay for a later try, and the error is
// thrown again with a text that says so. The files are closed, so nothing can be added afterwards.
void RecordingWriter::finish(const QString& target) {
    m_audio->close();
    m_notes->close();
    UnfinishedRecording self{m_audio->fileName(), m_notes->fileName(), m_info, m_frames};
    try {
        recover(self, target);
    } catch (const FileError& error) {
        throw FileError(CANNOT_SAVE.arg(QFileInfo(target).fileName(), error.reason()),
                        error.reason());
    }
}

void RecordingWriter::discard() {
    m_audio->close();
    m_notes->close();
    m_audio->remove();
    m_notes->remove();
}

std::vector<UnfinishedRecording> list_unfinished(const QString& folder) {
    std::vector<UnfinishedRecording> found;
    const QDir dir(folder);
    // Hidden has to be asked for, as the names begin with a dot.
    const QStringList names =
        dir.entryList({PREFIX + u'*' + NOTES_SUFFIX}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        QFile notes(dir.filePath(name));
        // Notes that cannot be read, or lack the header, are left out of the list but stay on the
        // disk.
        if (!notes.open(QIODevice::ReadOnly)) {
            continue;
        }
        const std::optional<RecordingInfo> info = read_notes(notes.readAll());
        if (!info) {
            continue;
        }
        UnfinishedRecording recording;
        recording.notes_path = notes.fileName();
        // A missing audio file has size 0 and so gives a recording of 0 frames.
        recording.audio_path = notes.fileName().chopped(NOTES_SUFFIX.size()) + AUDIO_SUFFIX;
        recording.info = *info;
        // A sample cut in half by a kill is left out.
        recording.frames = QFileInfo(recording.audio_path).size() / 2;
        found.push_back(recording);
    }
    // The names begin with the time recording began.
    return found;
}

// Turns the raw pair into a FLAC file and deletes the pair. It throws on failure, and then both
// files are still there.
void recover(const UnfinishedRecording& recording, const QString& target) {
    RecordingInfo info = recording.info;
    // Notes and audio are written separately, so the notes may be ahead when the program dies.
    // With 48000 frames, a beat at frame 48000 lies just past the last sample and goes.
    std::erase_if(info.beats,
                  [&](const rhythm::GridPoint& beat) { return beat.frame >= recording.frames; });
    QFile audio(recording.audio_path);
    errno = 0;
    // With no frames there is nothing to read, so a missing audio file is no error then.
    if (recording.frames > 0 && !audio.open(QIODevice::ReadOnly)) {
        fail(CANNOT_READ, QFileInfo(recording.audio_path).fileName(), errno);
    }
    qint64 left = recording.frames;
    encode_flac(target, info, [&](qint16* buffer, qint64 frames) -> qint64 {
        frames = std::min(frames, left);
        if (frames == 0) {
            return 0;
        }
        errno = 0;
        // Only the expected number of frames is asked for, so a short read means the file failed
        // or shrank. It counts as an error, not as the end.
        if (audio.read(reinterpret_cast<char*>(buffer), frames * 2) != frames * 2) {
            return -1;
        }
        // Qt allows the conversion in place when source and destination are the same pointer.
        qFromLittleEndian<qint16>(buffer, frames, buffer);
        left -= frames;
        return frames;
    });
    audio.close();
    // Reached only when encode_flac has not thrown, that is with the finished file in place under
    // its final name.
    QFile::remove(recording.audio_path);
    QFile::remove(recording.notes_path);
}

void discard(const UnfinishedRecording& recording) {
    QFile::remove(recording.audio_path);
    QFile::remove(recording.notes_path);
}

// Feeds the samples from memory in chunks; once all are handed out the count is 0, which ends the
// encoding. The beats are written as given: unlike recover, this drops none past the end.
void write_flac(const QString& target, std::span<const qint16> samples, const RecordingInfo& info) {
    size_t at = 0;
    encode_flac(target, info, [&](qint16* buffer, qint64 frames) -> qint64 {
        const auto count = std::min(size_t(frames), samples.size() - at);
        std::copy_n(samples.data() + at, count, buffer);
        at += count;
        return qint64(count);
    });
}

// Empty when the file cannot be opened, has no comment, or the comment is not a valid grid, as
// with FLAC files from elsewhere. The start time comes from the date tag, and an unreadable one
// leaves it unset without losing the grid.
std::optional<RecordingInfo> read_grid(const QString& path) {
    SF_INFO format{};
    Sndfile file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &format));
    if (!file) {
        return std::nullopt;
    }
    const char* comment = sf_get_string(file.get(), SF_STR_COMMENT);
    if (!comment) {
        return std::nullopt;
    }
    std::optional<RecordingInfo> info = decode_grid(QByteArray(comment));
    if (info) {
        if (const char* date = sf_get_string(file.get(), SF_STR_DATE)) {
            info->started =
                LocalDateTime::from_iso(std::string_view(date)).value_or(LocalDateTime{});
        }
    }
    return info;
}

// Mixes all channels to one by their average: 0.5 left and -0.1 right give 0.2. A file that cannot
// be opened or holds no frames gives an empty result.
std::vector<float> read_samples(const QString& path) {
    SF_INFO format{};
    Sndfile file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &format));
    if (!file || format.channels <= 0 || format.frames <= 0) {
        return {};
    }
    // libsndfile scales integer audio to ±1; float audio comes as it was written.
    const auto channels = size_t(format.channels);
    std::vector<float> mono;
    // The frame count in the header only sizes the memory. The loop goes by what is really read,
    // so a file that breaks off early yields the part before the break.
    mono.reserve(size_t(format.frames));
    std::vector<float> chunk(size_t(CHUNK_FRAMES) * channels);
    for (;;) {
        const sf_count_t frames = sf_readf_float(file.get(), chunk.data(), CHUNK_FRAMES);
        if (frames <= 0) {
            break;
        }
        for (sf_count_t frame = 0; frame < frames; ++frame) {
            float sum = 0;
            for (size_t channel = 0; channel < channels; ++channel) {
                sum += chunk[size_t(frame) * channels + channel];
            }
            mono.push_back(sum / float(channels));
        }
    }
    return mono;
}

// A whole bar needs two bar lines within the recording. With lines at 0 and 96000, 95999 frames
// are too short and 96000 are enough, as a line right at the end counts. If no beat starts a bar,
// any two beats will do.
bool shorter_than_a_bar(const std::vector<rhythm::GridPoint>& beats, qint64 frames) {
    const bool with_bars = std::any_of(
        beats.cbegin(), beats.cend(), [](const rhythm::GridPoint& beat) { return beat.bar_start; });
    int lines = 0;
    for (const rhythm::GridPoint& beat : beats) {
        if (beat.frame <= frames && (beat.bar_start || !with_bars)) {
            ++lines;
        }
    }
    return lines < 2;
}

} // namespace taktstube::recording
