# Turns a program's --help text into a manual page, so that the two never
# disagree. The text's shape: the usage lines, a blank line, then paragraphs;
# a paragraph whose lines start with two blanks lists options ("  TERM  what
# it does", deeper lines go on or nest a list of values); one that starts
# with "Exit status:" is the exit status. Variables: name, summary, version,
# date, seealso (comma-separated pages), drop (a text to leave out where it
# appears, such as the folder of whoever builds the page).

function esc(s) {
    gsub(/\\/, "\\e", s)
    # A text line must not read as a request.
    if (s ~ /^[.']/) s = "\\&" s
    # A dash that starts a word is a minus sign (options, "-" for a stream).
    s = " " s
    while (match(s, /[ ([|,]-/)) s = substr(s, 1, RSTART) "\\-" substr(s, RSTART + 2)
    while (match(s, /\\--/)) s = substr(s, 1, RSTART + 1) "\\-" substr(s, RSTART + 3)
    return substr(s, 2)
}
function line(s) { print s }
# An option's term: its options bold, what they take in italics.
function term(s,    n, i, words, out, w, tail) {
    n = split(s, words, " ")
    out = ""
    for (i = 1; i <= n; i++) {
        w = words[i]
        tail = ""
        if (w ~ /,$/) { tail = ","; w = substr(w, 1, length(w) - 1) }
        out = out (i > 1 ? " " : "") (w ~ /^-/ ? "\\fB" esc(w) "\\fR" : "\\fI" esc(w) "\\fR") tail
    }
    return out
}
function indent(s) { match(s, /^ */); return RLENGTH }
function flush_para() {
    if (para == "") return
    if (para ~ /^Exit status:/) exitstatus = exitstatus (exitstatus == "" ? "" : "\n.PP\n") esc(substr(para, 14))
    else description = description (description == "" ? "" : "\n.PP\n") esc(para)
    para = ""
}
function close_nested() { if (nested) { options = options "\n.RE"; nested = 0 } }

BEGIN { part = "usage" }
drop != "" { while ((at = index($0, drop)) > 0) $0 = substr($0, 1, at - 1) substr($0, at + length(drop)) }
part == "usage" {
    if ($0 == "") { part = "text"; next }
    s = $0
    sub(/^Usage: /, "", s)
    sub(/^ +/, "", s)
    if (index(s, name " ") == 1 || s == name) s = "\\fB" esc(name) "\\fR" esc(substr(s, length(name) + 1))
    else s = "    " esc(s)
    synopsis = synopsis (synopsis == "" ? "" : "\n") s
    next
}
$0 == "" { flush_para(); close_nested(); inOptions = 0; next }
!inOptions && para == "" && /^  [^ ]/ { inOptions = 1 }
inOptions {
    depth = indent($0)
    text = substr($0, depth + 1)
    if (depth == 2) {
        close_nested()
        if (match(text, /  +/)) { t = substr(text, 1, RSTART - 1); d = substr(text, RSTART + RLENGTH); column = depth + RSTART + RLENGTH - 1 }
        else { t = text; d = ""; column = 0 }
        options = options "\n.TP\n" term(t) (d == "" ? "" : "\n" esc(d))
    } else if (depth > column && match(text, /^[^ ]+  +/) && (!nested || depth == nestedDepth)) {
        value = substr(text, 1, index(text, " ") - 1)
        d = substr(text, RSTART + RLENGTH)
        if (!nested) { options = options "\n.RS"; nested = 1; nestedDepth = depth }
        options = options "\n.TP 8\n.B " esc(value) "\n" esc(d)
    } else {
        options = options "\n" esc(text)
    }
    next
}
{ sub(/^ +/, ""); para = para (para == "" ? "" : " ") $0 }
END {
    flush_para()
    close_nested()
    upper = toupper(name)
    gsub(/-/, "\\-", upper)
    line(".TH " upper " 1 \"" date "\" \"" name " " version "\" \"User Commands\"")
    line(".SH NAME")
    line(esc(name) " \\- " summary)
    line(".SH SYNOPSIS")
    line(".nf")
    n = split(synopsis, lines, "\n")
    for (i = 1; i <= n; i++) line(lines[i])
    line(".fi")
    line(".SH DESCRIPTION")
    n = split(description, lines, "\n")
    for (i = 1; i <= n; i++) line(lines[i])
    if (options != "") {
        line(".SH OPTIONS")
        n = split(substr(options, 2), lines, "\n")
        for (i = 1; i <= n; i++) line(lines[i])
    }
    if (exitstatus != "") {
        line(".SH EXIT STATUS")
        n = split(exitstatus, lines, "\n")
        for (i = 1; i <= n; i++) line(lines[i])
    }
    if (seealso != "") {
        line(".SH SEE ALSO")
        n = split(seealso, pages, ",")
        out = ""
        for (i = 1; i <= n; i++) out = out (i > 1 ? ", " : "") "\\fB" esc(pages[i]) "\\fR(1)"
        line(out)
    }
}
