/*
 * Cuts one section out of an HTML help document and wraps it as a page of its own. LoadHelpTopic
 * reads the whole file into memory and hands a view of it to ExtractHelpSection, which steps from
 * tag to tag with NextTag, gathers style sheets on the way and stops at the first section whose id
 * matches. This is a light scan, not a full HTML parser: it builds no tree and checks no nesting
 * except that of section elements.
 */
#include "platform/helpfile.h"

#include <fstream>
#include <sstream>

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the document side is folded to lower case, so prefix must already be lower case or it
// cannot match.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
    if (at + prefix.size() > s.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[at + i]) != prefix[i]) return false;
    return true;
}

size_t FindNoCase(std::string_view s, size_t from, std::string_view lowerNeedle) {
    for (size_t i = from; i + lowerNeedle.size() <= s.size(); ++i)
        if (StartsWithNoCase(s, i, lowerNeedle)) return i;
    return std::string_view::npos;
}

// One tag of the document: where it starts and ends and what it is.
struct Tag {
    size_t begin = 0, end = 0;   // '<' and one past '>'
    bool closing = false;
    std::string name;            // lower case
    // Points into the scanned document, so it is valid only as long as that text is.
    std::string_view attributes;
};

// The next tag at or after pos, skipping comments; false at the end.
bool NextTag(std::string_view doc, size_t pos, Tag& tag) {
    while (true) {
        const size_t lt = doc.find('<', pos);
        if (lt == std::string_view::npos) return false;
        if (doc.compare(lt, 4, "<!--") == 0) {
            const size_t close = doc.find("-->", lt + 4);
            // A comment that is never closed hides the rest of the document, so the scan ends
            // here.
            if (close == std::string_view::npos) return false;
            pos = close + 3;
            continue;
        }
        size_t i = lt + 1;
        // Callers reuse one Tag, and the name is built by appending, so the old contents must go
        // first.
        tag = Tag{};
        tag.begin = lt;
        if (i < doc.size() && doc[i] == '/') {
            tag.closing = true;
            ++i;
        }
        while (i < doc.size() && IsNameChar(doc[i])) tag.name += Lower(doc[i++]);
        // The tag ends at the first '>' outside quotes.
        const size_t attrStart = i;
        // Holds the open quote character, or 0 outside quotes. In <a title="x>y"> the first '>' is
        // thus part of the value and the second ends the tag.
        char quote = 0;
        while (i < doc.size() && (quote || doc[i] != '>')) {
            if (quote) {
                if (doc[i] == quote) quote = 0;
            } else if (doc[i] == '"' || doc[i] == '\'') {
                quote = doc[i];
            }
            ++i;
        }
        if (i >= doc.size()) return false;
        tag.attributes = doc.substr(attrStart, i - attrStart);
        tag.end = i + 1;
        if (tag.name.empty()) {   // "<" in text, "<!DOCTYPE", "<?xml": not an element
            // Resumes just behind the '<', not behind the '>' that was found: in "a < b <section>"
            // that '>' belongs to the real tag, which would otherwise be skipped.
            pos = lt + 1;
            continue;
        }
        return true;
    }
}

// The value of the id attribute, or empty.
std::string_view IdAttribute(std::string_view attrs) {
    size_t i = 0;
    while (i < attrs.size()) {
        while (i < attrs.size() && !IsNameChar(attrs[i])) ++i;
        const size_t nameStart = i;
        while (i < attrs.size() && IsNameChar(attrs[i])) ++i;
        std::string_view name = attrs.substr(nameStart, i - nameStart);
        while (i < attrs.size() && attrs[i] == ' ') ++i;
        // An attribute without a value is passed over; the loop goes on with the next name.
        if (i >= attrs.size() || attrs[i] != '=') continue;
        ++i;
        while (i < attrs.size() && attrs[i] == ' ') ++i;
        std::string_view value;
        if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
            const char q = attrs[i++];
            const size_t close = attrs.find(q, i);
            if (close == std::string_view::npos) return {};
            value = attrs.substr(i, close - i);
            i = close + 1;
        } else {
            const size_t start = i;
            while (i < attrs.size() && attrs[i] != ' ' && attrs[i] != '\t' && attrs[i] != '/') ++i;
            value = attrs.substr(start, i - start);
        }
        // The whole name is compared, and '-' counts as a name character, so data-id is not taken
        // for id.
        if (name.size() == 2 && Lower(name[0]) == 'i' && Lower(name[1]) == 'd') return value;
    }
    return {};
}

}  // namespace

CString HelpSectionId(unsigned command, unsigned long data) {
    switch (command) {
    case HELP_CONTEXT: return "topic-" + std::to_string(data);
    case HELP_CONTENTS:
    case HELP_FINDER: return "contents";
    // ExtractHelpSection answers false to an empty id, so an unknown command finds no section.
    default: return {};
    }
}

// The id is compared with case respected, unlike tag names. html is assigned only on success; on
// false it keeps its old value.
bool ExtractHelpSection(std::string_view doc, std::string_view sectionId, CString& html) {
    if (sectionId.empty()) return false;
    CString styles;
    Tag tag;
    size_t pos = 0;
    while (NextTag(doc, pos, tag)) {
        pos = tag.end;
        if (!tag.closing && tag.name == "style") {
            // Style text is searched for its end tag directly, because a '<' or a quote in it
            // would mislead NextTag. The end tag itself is read on the next round and ignored as a
            // closing tag.
            const size_t close = FindNoCase(doc, tag.end, "</style");
            if (close == std::string_view::npos) return false;
            styles += "<style>";
            styles += doc.substr(tag.end, close - tag.end);
            styles += "</style>";
            pos = close;
            continue;
        }
        if (tag.closing || tag.name != "section" || IdAttribute(tag.attributes) != sectionId) continue;
        // Found: the inner part runs to the matching end tag.
        const size_t innerStart = tag.end;
        // Counts open sections, so a nested one does not end the topic early: with one section
        // inside, depth runs 1, 2, 1, 0.
        int depth = 1;
        Tag inner;
        size_t scan = innerStart;
        while (depth > 0) {
            if (!NextTag(doc, scan, inner)) return false;   // never closed
            scan = inner.end;
            if (inner.name != "section") continue;
            depth += inner.closing ? -1 : 1;
        }
        html = "<html><head>" + styles + "</head><body>";
        // inner is now the matching end tag, so the text stops right before it. Nested sections
        // are kept whole.
        html += doc.substr(innerStart, inner.begin - innerStart);
        html += "</body></html>";
        return true;
    }
    return false;
}

bool LoadHelpTopic(const CString& file, const CString& sectionId, CString& html) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return false;
    std::string doc = content.str();
    std::string_view view(doc);
    // The view starts behind a UTF-8 byte-order mark if there is one. It refers to doc, which must
    // stay alive through the call below.
    if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    return ExtractHelpSection(view, sectionId, html);
}
