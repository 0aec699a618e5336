/*
 * Scans an XMP packet once as XML and copies it with chosen properties cut out. XmpCarriedPacket
 * trims trailing zeros, refuses any other zero, and runs a PacketScan. Run walks the markup left
 * to right, while StartTag, EndTag and Close keep stacks of open elements and namespace bindings.
 * Each element or attribute whose namespace URI and local name match kDropped has its byte range
 * noted. Kept then adds the declarations left unused and copies the text around all the ranges, so
 * it is meaningful only after Run has succeeded.
 */
#include "formats/jpeg/xmp_packet.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace orv {

namespace {

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kCamera = "http://ns.google.com/photos/1.0/camera/";
// Skipped by Run when the packet starts with it.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kNone = std::string_view::npos;
// Packets hold a few levels of RDF; anything far deeper is not one.
constexpr size_t kMaxDepth = 256;

struct DroppedProperty {
    std::string_view uri;
    std::string_view name;  // empty: every property of the namespace
    bool sameImageToo;      // also when the coded image itself is kept
};

// Rows are matched by URI, never by prefix. Only the panorama row applies to XmpTarget::NewPicture
// alone.
const DroppedProperty kDropped[] = {
    {"http://ns.adobe.com/hdr-gain-map/1.0/", "", true},
    {"http://ns.google.com/photos/1.0/container/", "", true},
    {"http://ns.google.com/photos/1.0/container/item/", "", true},
    {"http://ns.google.com/photos/dd/1.0/container/", "", true},
    {"http://ns.google.com/photos/dd/1.0/item/", "", true},
    {"http://ns.google.com/photos/1.0/depthmap/", "", true},
    {"http://ns.google.com/photos/1.0/image/", "", true},
    {"http://ns.google.com/photos/1.0/audio/", "", true},
    {"http://ns.adobe.com/xmp/note/", "HasExtendedXMP", true},
    {kCamera, "MotionPhoto", true},
    {kCamera, "MotionPhotoVersion", true},
    {kCamera, "MotionPhotoPresentationTimestampUs", true},
    {kCamera, "MicroVideo", true},
    {kCamera, "MicroVideoVersion", true},
    {kCamera, "MicroVideoOffset", true},
    {kCamera, "MicroVideoPresentationTimestampUs", true},
    {"http://ns.google.com/photos/1.0/panorama/", "", false},
};

bool Applies(const DroppedProperty& d, XmpTarget target) { return d.sameImageToo || target == XmpTarget::NewPicture; }

bool IsDropped(std::string_view uri, std::string_view local, XmpTarget target) {
    return std::any_of(std::begin(kDropped), std::end(kDropped), [&](const DroppedProperty& d) {
        return Applies(d, target) && d.uri == uri && (d.name.empty() || d.name == local);
    });
}

// Lets Kept remove only the declarations of namespaces that lost something. An unused declaration
// of any other namespace stays.
bool HasDroppedProperties(std::string_view uri, XmpTarget target) {
    return std::any_of(std::begin(kDropped), std::end(kDropped),
                       [&](const DroppedProperty& d) { return Applies(d, target) && d.uri == uri; });
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllSpace(std::string_view text) { return std::all_of(text.begin(), text.end(), IsSpace); }

// Names are not checked against XML's name rules: a name simply runs to the first white space, tag
// or attribute delimiter, or zero.
bool IsNameChar(char c) {
    return !IsSpace(c) && c != '=' && c != '<' && c != '>' && c != '/' && c != '"' && c != '\'' && c != '\0';
}

struct QName {
    std::string_view prefix, local;
};

// Splits at the first colon, so rdf:about gives rdf and about. A name without a colon has an empty
// prefix.
QName Split(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == kNone) return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

struct Attribute {
    // Starting at the white space before the attribute means that cutting it leaves no double gap.
    size_t from = 0, to = 0;  // with the white space before it
    std::string_view name, value;
};

struct Binding {
    std::string_view prefix, uri;
    // The depth of the element that declared it; the binding is popped when that element closes.
    size_t depth = 0;
};

struct Open {
    std::string_view name;  // as written, for its end tag
    size_t dropFrom = kNone;  // where its removal starts, when it is the outermost element that goes
    bool dropped = false;     // it, or an element around it, goes
    bool description = false; // rdf:Description
    bool rdfRoot = false;     // rdf:RDF
};

struct Declaration {
    // An xmlns attribute on a kept element, with its range (leading white space included) and the
    // URI it binds.
    size_t from = 0, to = 0;
    std::string_view uri;
};

struct Range {
    size_t from = 0, to = 0;
};

// One pass over the packet: checks that it is well-formed, notes the byte ranges that go, the
// namespaces still used and whether a property is left.
class PacketScan {
public:
    PacketScan(std::string_view text, XmpTarget target) : text_(text), target_(target) {}

    bool Run() {
        // Text between markup is checked only outside the root; inside it, it is skipped unread.
        size_t at = text_.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
        while (at < text_.size()) {
            const size_t lt = text_.find('<', at);
            const size_t end = lt == kNone ? text_.size() : lt;
            // Only white space lies outside the one root element.
            if (open_.empty() && !AllSpace(text_.substr(at, end - at))) return false;
            if (lt == kNone) break;
            const size_t next = Markup(at, lt);
            if (next == kNone) return false;
            at = next;
        }
        // An empty or all-white-space packet never sets rootDone_, so it fails here.
        return rootDone_ && open_.empty();
    }

    bool HasProperty() const { return hasProperty_; }

    std::string Kept() {
        for (const Declaration& d : declarations_)
            if (!used_.count(d.uri) && HasDroppedProperties(d.uri, target_)) removed_.push_back({d.from, d.to});
        std::sort(removed_.begin(), removed_.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
        std::string out;
        out.reserve(text_.size());
        size_t at = 0;
        for (const Range& r : removed_) {
            // The ranges are sorted by start, and the max keeps nested or overlapping ranges from
            // copying text twice. With "ab<x/>cd" and a removed range of 2..6, the result is
            // "abcd".
            if (r.from > at) out.append(text_.substr(at, r.from - at));
            at = std::max(at, r.to);
        }
        if (at < text_.size()) out.append(text_.substr(at));
        return out;
    }

private:
    bool Starts(size_t at, std::string_view what) const { return text_.substr(at, what.size()) == what; }

    // The markup at `lt`, with the text before it starting at `textFrom`; where the next text starts,
    // or kNone when the markup is not well-formed.
    size_t Markup(size_t textFrom, size_t lt) {
        // Processing instructions, such as the packet wrappers, and comments pass through
        // unchecked. CDATA is accepted only inside the root.
        if (Starts(lt, "<?")) return Past(lt + 2, "?>");
        if (Starts(lt, "<!--")) return Past(lt + 4, "-->");
        if (Starts(lt, "<![CDATA[")) return open_.empty() ? kNone : Past(lt + 9, "]]>");
        if (Starts(lt, "<!")) return kNone;  // a document type: not a packet
        if (Starts(lt, "</")) return EndTag(lt + 2);
        return StartTag(textFrom, lt);
    }

    size_t Past(size_t from, std::string_view end) const {
        const size_t at = text_.find(end, from);
        // The offset just past the terminator, or kNone when the text ends before it.
        return at == kNone ? kNone : at + end.size();
    }

    std::string_view Name(size_t& at) const {
        const size_t from = at;
        while (at < text_.size() && IsNameChar(text_[at])) ++at;
        return text_.substr(from, at - from);
    }

    void SkipSpace(size_t& at) const {
        while (at < text_.size() && IsSpace(text_[at])) ++at;
    }

    std::optional<std::string_view> Lookup(std::string_view prefix) const {
        if (prefix == "xml") return kXml;
        // Searching from the back makes the innermost binding win. An unbound empty prefix gives
        // an empty URI, which matches no kDropped row; any other unbound prefix fails.
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
            if (b->prefix == prefix) return b->uri;
        if (prefix.empty()) return std::string_view{};  // no default namespace
        return std::nullopt;
    }

    size_t EndTag(size_t at) {
        const std::string_view name = Name(at);
        SkipSpace(at);
        // The end tag must repeat the innermost open name exactly as written, prefix included.
        if (at >= text_.size() || text_[at] != '>' || open_.empty() || open_.back().name != name) return kNone;
        Close(at + 1);
        return at + 1;
    }

    void Close(size_t end) {
        const Open& o = open_.back();
        // A dropped element's range runs from dropFrom to just past its end tag, which removes its
        // whole content at once.
        if (o.dropFrom != kNone) removed_.push_back({o.dropFrom, end});
        open_.pop_back();
        while (!bindings_.empty() && bindings_.back().depth > open_.size()) bindings_.pop_back();
        if (open_.empty()) rootDone_ = true;
    }

    size_t StartTag(size_t textFrom, size_t lt) {
        if (rootDone_ && open_.empty()) return kNone;  // a second root
        size_t at = lt + 1;
        Open o;
        o.name = Name(at);
        if (o.name.empty()) return kNone;
        std::vector<Attribute> attributes;
        bool empty = false;
        for (;;) {
            const size_t from = at;
            SkipSpace(at);
            if (at >= text_.size()) return kNone;
            if (text_[at] == '>') {
                ++at;
                break;
            }
            if (text_[at] == '/') {
                if (!Starts(at, "/>")) return kNone;
                at += 2;
                empty = true;
                break;
            }
            if (at == from) return kNone;  // attributes stand apart
            Attribute a;
            a.from = from;
            a.name = Name(at);
            SkipSpace(at);
            if (a.name.empty() || at >= text_.size() || text_[at] != '=') return kNone;
            ++at;
            SkipSpace(at);
            if (at >= text_.size() || (text_[at] != '"' && text_[at] != '\'')) return kNone;
            // The value runs to the next quote of the same kind. Like XML, a '<' inside it is
            // refused.
            const size_t close = text_.find(text_[at], at + 1);
            if (close == kNone) return kNone;
            a.value = text_.substr(at + 1, close - at - 1);
            if (a.value.find('<') != kNone) return kNone;
            at = close + 1;
            a.to = at;
            attributes.push_back(a);
        }
        if (open_.size() >= kMaxDepth) return kNone;

        const size_t depth = open_.size() + 1;
        // Declarations are bound before the element's own prefix is resolved, because an element
        // may declare the prefix it uses. A bare xmlns: prefix is refused.
        for (const Attribute& a : attributes) {
            const QName q = Split(a.name);
            if (a.name == "xmlns") bindings_.push_back({{}, a.value, depth});
            else if (q.prefix == "xmlns" && !q.local.empty()) bindings_.push_back({q.local, a.value, depth});
            else if (q.prefix == "xmlns") return kNone;
        }
        const QName q = Split(o.name);
        const std::optional<std::string_view> uri = Lookup(q.prefix);
        if (!uri || q.local.empty()) return kNone;

        // Descendants of a dropped element get no dropFrom, because the outermost range already
        // covers them. Keep is never called for them, so their URIs stay out of used_.
        const bool aroundDropped = !open_.empty() && open_.back().dropped;
        o.dropped = aroundDropped || IsDropped(*uri, q.local, target_);
        // When only white space lies since the previous markup, that white space goes too: in "\n
        // <a:b/>" the newline and indent are removed. Otherwise removal starts at '<', so real
        // text is kept.
        if (o.dropped && !aroundDropped) o.dropFrom = AllSpace(text_.substr(textFrom, lt - textFrom)) ? textFrom : lt;
        // An attribute with an unbound prefix makes Keep fail, which rejects the whole packet.
        if (!o.dropped && !Keep(o, *uri, q.local, attributes)) return kNone;

        open_.push_back(o);
        // A self-closed tag is closed at once, so a dropped one's range ends just past "/>".
        if (empty) Close(at);
        return at;
    }

    // A start tag that stays: its attributes that go, the namespaces it uses, the properties it holds.
    bool Keep(Open& o, std::string_view uri, std::string_view local, const std::vector<Attribute>& attributes) {
        used_.insert(uri);
        o.description = uri == kRdf && local == "Description";
        o.rdfRoot = uri == kRdf && local == "RDF";
        if (!open_.empty()) {
            const Open& parent = open_.back();
            // A property element of a description, or a typed node standing for a description.
            if (parent.description || (parent.rdfRoot && !o.description)) hasProperty_ = true;
        }
        for (const Attribute& a : attributes) {
            const QName q = Split(a.name);
            if (a.name == "xmlns" || q.prefix == "xmlns") {
                declarations_.push_back({a.from, a.to, a.value});
                continue;
            }
            if (q.prefix.empty()) continue;  // an attribute without a namespace names no property
            const std::optional<std::string_view> attributeUri = Lookup(q.prefix);
            if (!attributeUri || q.local.empty()) return false;
            if (IsDropped(*attributeUri, q.local, target_)) {
                // The attribute goes while its element stays. Its URI is not added to used_, so
                // its declaration may go as well.
                removed_.push_back({a.from, a.to});
                continue;
            }
            used_.insert(*attributeUri);
            // A prefixed attribute on rdf:Description, other than rdf: or xml:, is a property
            // written in attribute form.
            if (o.description && *attributeUri != kRdf && *attributeUri != kXml) hasProperty_ = true;
        }
        return true;
    }

    std::string_view text_;
    XmpTarget target_;
    std::vector<Open> open_;
    std::vector<Binding> bindings_;
    std::vector<Declaration> declarations_;
    std::vector<Range> removed_;
    std::set<std::string_view> used_;
    bool rootDone_ = false;
    bool hasProperty_ = false;
};

}  // namespace

std::string XmpCarriedPacket(std::string_view packet, XmpTarget target) {
    // Some writers end the packet with the zero of a C string.
    while (!packet.empty() && packet.back() == '\0') packet.remove_suffix(1);
    if (packet.find('\0') != kNone) return {};  // UTF-16 or damage: not a UTF-8 packet
    PacketScan scan(packet, target);
    // Empty both for a malformed packet and for one whose every property was dropped, rather than
    // an empty description shell.
    if (!scan.Run() || !scan.HasProperty()) return {};
    return scan.Kept();
}

}  // namespace orv
