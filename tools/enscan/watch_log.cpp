/*
 * Turns the outcomes of watch runs into log text and hands it to a sink the caller supplies. A
 * change passes from WatchLog::Changes to a text or JSON formatter; both put the stream position
 * in front, and the text form then words the change by its kind, type and item. Times travel as
 * ISO 8601 strings in StreamPosition and are made readable again for text lines. WatchLog
 * remembers nothing from one call to the next, so the caller decides when the baseline is due.
 */
#include "watch_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "dab_time.h"
#include "json_writer.h"
#include "report_json.h"
#include "report_table.h"

namespace {

// "YYYY-MM-DD hh:mm:ss.mmm" (or without seconds) as ISO 8601 in UTC.
std::string IsoFromReadable(std::string text) {
    // Index 10 is the blank after the ten characters of the date: "2026-12-22 16:39" becomes
    // "2026-12-22T16:39Z".
    if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
    return text + "Z";
}

// The ISO form back to the log's readable one: "2026-12-22 16:39:34.123 UTC".
std::string Readable(const std::string &iso) {
    std::string text = iso;
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    if (!text.empty() && text.back() == 'Z') text.pop_back();
    return text + " UTC";
}

// For example "FIB 480 | 2026-12-22 16:39:34.123 UTC | wall 2026-12-22 16:39:35.000 UTC | ", ready
// for the message to follow.
std::string Prefix(const StreamPosition &at) {
    return "FIB " + std::to_string(at.fib) + " | " + (at.utc ? Readable(*at.utc) : std::string("no broadcast time")) +
           " | wall " + Readable(at.wall) + " | ";
}

// The members that begin every JSON line.
Json JsonHead(const StreamPosition &at, const std::string &kind) {
    Json line;
    line["fib"] = at.fib;
    // Without a broadcast time the key stays in the line with an empty Json value, so the head has
    // the same four members in either case.
    line["utc"] = at.utc ? Json(*at.utc) : Json();
    line["wall"] = at.wall;
    line["kind"] = kind;
    return line;
}

// What the item is called after its subject: "label", "programme type".
const char *Aspect(ItemKind kind) {
    // An empty answer marks a whole item rather than a detail of one; Describe picks its wording
    // by that.
    switch (kind) {
    case ItemKind::EnsembleEId: return "EId";
    case ItemKind::EnsembleLabel:
    case ItemKind::ServiceLabel:
    case ItemKind::ComponentLabel: return "label";
    case ItemKind::EnsembleShortLabel:
    case ItemKind::ServiceShortLabel: return "short label";
    case ItemKind::EnsembleCountry: return "country";
    case ItemKind::EnsembleLto: return "local time offset";
    case ItemKind::ProgrammeType: return "programme type";
    case ItemKind::ServiceLanguage:
    case ItemKind::ComponentLanguage: return "language";
    case ItemKind::ProgrammeNumber: return "programme number";
    case ItemKind::AnnouncementSupport: return "announcement support";
    case ItemKind::Announcement: return "announcement";
    case ItemKind::PacketMode: return "packet mode";
    case ItemKind::UserApplications: return "user applications";
    case ItemKind::Service:
    case ItemKind::Component:
    case ItemKind::SubChannel: return "";
    }
    return "";
}

std::string Describe(const ItemChange &c) {
    std::string aspect = Aspect(c.itemKind);
    std::string subject = c.subject + (aspect.empty() ? "" : " " + aspect);
    // These kinds have wording of their own, so they are tested before the general switch on the
    // type.
    if (c.kind == "first-seen") return subject + " first seen: " + c.newText;
    if (c.kind == "announcement-started") return subject + " started: " + c.newText;
    if (c.kind == "announcement-ended")
        return subject + " ended" + (c.oldText.empty() ? std::string() : " (was " + c.oldText + ")");
    if (c.kind == "component-moved") return subject + " moved: " + c.oldText + " -> " + c.newText;
    switch (c.type) {
    case ChangeType::Added:
        // A whole item is added; a detail goes from nothing to a value, as in "<subject> label:
        // (none) -> <new text>".
        return aspect.empty() ? subject + " added: " + c.newText : subject + ": (none) -> " + c.newText;
    case ChangeType::Gone:
        return aspect.empty() ? subject + " gone (was " + c.oldText + ")" : subject + " gone (was " + c.oldText + ")";
    case ChangeType::Changed:
    case ChangeType::FirstSeen:
        break;
    }
    return subject + ": " + c.oldText + " -> " + c.newText;
}

} // namespace

std::optional<std::string> BroadcastUtc(const MCI &mci) {
    if (!mci.DateTimeValid) return std::nullopt;
    DabDateTime moment{mci.MJD, mci.Hours, mci.Minutes, mci.Seconds, mci.Milliseconds, mci.UTCFlag != 0};
    return IsoFromReadable(FormatDateTime(moment, 0));
}

std::string WallClockUtc() {
    // Seconds and milliseconds come from this one reading; two readings could fall on either side
    // of a second and not belong together.
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
#if defined(_WIN32)
    // The Windows function takes its arguments in the opposite order to gmtime_r. Both fill the
    // caller's own tm instead of a shared one.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[96];  // room for any int the compiler cannot rule out
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

std::string FormatChangeText(const ItemChange &change, const StreamPosition &at) {
    return Prefix(at) + Describe(change) + "\n";
}

std::string FormatChangeJson(const ItemChange &change, const StreamPosition &at) {
    Json line = JsonHead(at, change.kind);
    // The kind "first-seen" does not tell what was seen, so the line names the item kind as well.
    if (change.kind == "first-seen") line["item"] = ItemKindName(change.itemKind);
    for (const auto &[name, id] : change.ids.items()) line[name] = id;
    line["old"] = change.oldJson;
    line["new"] = change.newJson;
    return WriteJson(line, JsonLayout::OneLine) + "\n";
}

std::string FormatTimedOutText(const StreamPosition &at) { return Prefix(at) + "no MCI within the timeout\n"; }

std::string FormatTimedOutJson(const StreamPosition &at, unsigned timeoutMs) {
    Json line = JsonHead(at, "timed-out");
    line["timeout_ms"] = timeoutMs;
    return WriteJson(line, JsonLayout::OneLine) + "\n";
}

WatchLog::WatchLog(OutputFormat format, bool verbose, Sink sink)
    : format_(format), verbose_(verbose), sink_(std::move(sink)) {}

void WatchLog::Baseline(const MCI &mci, const ReportContext &context) {
    if (format_ == OutputFormat::Json) {
        sink_(FormatJson(&mci, context, JsonLayout::OneLine) + "\n");
    } else {
        sink_(FormatTable(mci, {context.recordingName, context.run.countUsed}) + "\n");
    }
}

void WatchLog::Changes(const std::vector<ItemChange> &changes, const StreamPosition &at) {
    std::string text;
    for (const ItemChange &change : changes) {
        // Tests the type, not the kind string, and holds for both formats.
        if (change.type == ChangeType::FirstSeen && !verbose_) continue;
        text += format_ == OutputFormat::Json ? FormatChangeJson(change, at) : FormatChangeText(change, at);
    }
    // The lines of one call reach the sink together, and a call whose changes were all filtered
    // out does not reach it.
    if (!text.empty()) sink_(text);
}

// Logged whether or not verbose is set.
void WatchLog::TimedOut(const StreamPosition &at, unsigned timeoutMs) {
    sink_(format_ == OutputFormat::Json ? FormatTimedOutJson(at, timeoutMs) : FormatTimedOutText(at));
}
