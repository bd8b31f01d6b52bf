#include "conversation/ui/bubbles/inline_markdown.h"

namespace {

using Run = InlineMarkdown::Run;

// Thrown inside read() for anything it leaves to Qt's reader.
struct Declined
{
};

// A line break inside a paragraph shows as a space, and counts as one.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\n';
}

QString shown(QStringView source)
{
    QString text = source.toString();
    text.replace(u'\n', u' ');
    return text;
}

bool isLetterOrDigit(const QString &s, qsizetype i)
{
    return i >= 0 && i < s.size() && s.at(i).isLetterOrNumber();
}

// Characters the reader may give a meaning.
bool isDelimiter(QChar c)
{
    switch (c.unicode()) {
    case u'*':
    case u'_':
    case u'`':
    case u'[':
    case u']':
    case u'(':
    case u')':
        return true;
    default:
        return false;
    }
}

bool isRightToLeft(uint codePoint)
{
    switch (QChar::direction(codePoint)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
    case QChar::DirPDF:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// What no plain paragraph of ours holds: line breaks and other controls,
// escapes, entities, angle brackets (autolinks), tables, tildes, pictures,
// spaces other than U+0020, right-to-left text; and block syntax at the
// start: headings, list items, quotes, indented code.
void refuseLine(QStringView line)
{
    // A blank line ends a paragraph; spaces at the end of one may break it
    // hard, at its start they may indent code.
    if (line.isEmpty() || line.front() == u' ' || line.back() == u' ')
        throw Declined {};
    switch (line.front().unicode()) {
    case u'#':
    case u'-':
    case u'+':
    case u'=':
        throw Declined {};
    default:
        break;
    }
    const qsizetype n = line.size();
    qsizetype digits = 0;
    while (
        digits < n && digits < 10 && line.at(digits).unicode() >= u'0' && line.at(digits).unicode() <= u'9')
        ++digits;
    if (digits > 0 && digits < n && (line.at(digits) == u'.' || line.at(digits) == u')'))
        throw Declined {};
}

void refuseOutright(const QString &s)
{
    const qsizetype n = s.size();
    if (n == 0)
        throw Declined {};
    for (qsizetype from = 0; from <= n;) {
        qsizetype to = s.indexOf(u'\n', from);
        if (to < 0)
            to = n;
        refuseLine(QStringView(s).mid(from, to - from));
        from = to + 1;
    }

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        if ((c < 0x20 && c != u'\n') || c == 0x7F)
            throw Declined {};
        switch (c) {
        case u'\\':
        case u'<':
        case u'>':
        case u'|':
        case u'~':
            throw Declined {};
        case u'!':
            if (i + 1 < n && s.at(i + 1) == u'[')
                throw Declined {};
            break;
        case u'&': {
            qsizetype j = i + 1;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == u'#'))
                ++j;
            if (j > i + 1 && j < n && s.at(j) == u';')
                throw Declined {};
            break;
        }
        default:
            break;
        }
        if (c < 0x80)
            continue;
        if (s.at(i).isSpace() || c == 0x2028 || c == 0x2029)
            throw Declined {};
        uint codePoint = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, s.at(i + 1).unicode());
            ++i;
        }
        if (codePoint >= 0x0590 && isRightToLeft(codePoint))
            throw Declined {};
    }
}

// Qt's reader links a web address inside a link's label by itself, to the
// address it finds: the label without its trailing sentence marks. For a
// label that is its own target and a plain address, that is where the
// address found ends (the marks after it keep the written link's target);
// -1 for any other label, which is declined.
qsizetype autolinkEnd(QStringView label, const QString &target)
{
    if (label != target || !(label.startsWith(u"http://") || label.startsWith(u"https://")))
        return -1;
    qsizetype end = label.size();
    while (end > 0 && QStringView(u".,:?").contains(label.at(end - 1)))
        --end;
    for (const QChar c : label.left(end)) {
        if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || QStringView(u"-._/:?=#%+&").contains(c))))
            return -1;
    }
    const QChar last = label.at(end - 1);
    return last.isLetterOrNumber() || last == u'/' ? end : -1;
}

class Reader
{
public:
    explicit Reader(const QString &source)
        : s(source)
        , n(source.size())
    { }

    void read(QString &text, QList<Run> &runs)
    {
        qsizetype i = 0;
        while (i < n) {
            const QChar c = s.at(i);
            if (c == u'`') {
                i = codeSpan(i, text, runs);
            } else if (c == u'*') {
                i = emphasis(i, text, runs);
            } else if (c == u'_') {
                if (isIntraword(i)) {
                    text += c;
                    ++i;
                } else {
                    i = emphasis(i, text, runs);
                }
            } else if (c == u'[') {
                i = link(i, text, runs);
            } else if (isDelimiter(c)) {
                throw Declined {};
            } else {
                plainChar(i);
                text += isSpace(c) ? QChar(u' ') : c;
                ++i;
            }
        }
    }

private:
    bool isIntraword(qsizetype i) const { return isLetterOrDigit(s, i - 1) && isLetterOrDigit(s, i + 1); }

    // A character outside delimiters and links. Qt's reader links e-mail
    // addresses and "scheme://" addresses by itself: those are left to it.
    void plainChar(qsizetype i) const
    {
        if (s.at(i) == u'@')
            throw Declined {};
        if (s.at(i) == u':' && i + 2 < n && s.at(i + 1) == u'/' && s.at(i + 2) == u'/')
            throw Declined {};
    }

    // "`code`": one backtick each side, no space at either end inside.
    qsizetype codeSpan(qsizetype i, QString &text, QList<Run> &runs) const
    {
        if (i + 1 < n && s.at(i + 1) == u'`')
            throw Declined {};
        const qsizetype close = s.indexOf(u'`', i + 1);
        if (close < 0 || close == i + 1 || isSpace(s.at(i + 1)) || isSpace(s.at(close - 1)))
            throw Declined {};
        runs.append({ Run::Kind::code, int(text.size()), int(close - i - 1), {} });
        text += shown(QStringView(s).mid(i + 1, close - i - 1));
        return close + 1;
    }

    // "*x*", "**x**" or "_x_" with plain text inside: the opener after a
    // space (or at the start) and before a non-space, the closer of the same
    // length after a non-space and before a space, the end or a sentence
    // mark. Such a pair is emphasis whatever the rules' finer points say.
    qsizetype emphasis(qsizetype i, QString &text, QList<Run> &runs) const
    {
        const QChar mark = s.at(i);
        qsizetype length = 1;
        while (i + length < n && s.at(i + length) == mark)
            ++length;
        if (length > (mark == u'*' ? 2 : 1))
            throw Declined {};
        const qsizetype from = i + length;
        if ((i > 0 && !isSpace(s.at(i - 1))) || from >= n || isSpace(s.at(from)) || isDelimiter(s.at(from)))
            throw Declined {};
        qsizetype j = from;
        while (j < n && (!isDelimiter(s.at(j)) || (s.at(j) == u'_' && isIntraword(j)))) {
            plainChar(j);
            ++j;
        }
        if (j >= n || s.at(j) != mark || isSpace(s.at(j - 1)))
            throw Declined {};
        const qsizetype after = j + length;
        if (after > n || QStringView(s).mid(j, length) != QStringView(s).mid(i, length))
            throw Declined {};
        if (after < n && !QStringView(u" \n.,;:!?").contains(s.at(after)))
            throw Declined {};
        const Run::Kind kind
            = mark == u'_' ? Run::Kind::underline : (length == 2 ? Run::Kind::strong : Run::Kind::emphasis);
        runs.append({ kind, int(text.size()), int(j - from), {} });
        text += shown(QStringView(s).mid(from, j - from));
        return after;
    }

    // "[label](target)": a plain label, a target without spaces or brackets.
    qsizetype link(qsizetype i, QString &text, QList<Run> &runs) const
    {
        qsizetype j = i + 1;
        while (j < n && (!isDelimiter(s.at(j)) || (s.at(j) == u'_' && isIntraword(j))))
            ++j;
        if (j == i + 1 || j + 1 >= n || s.at(j) != u']' || s.at(j + 1) != u'(')
            throw Declined {};
        const qsizetype targetFrom = j + 2;
        qsizetype k = targetFrom;
        while (k < n && s.at(k) != u')') {
            const QChar c = s.at(k);
            if (isSpace(c) || c == u'(' || c == u'[' || c == u']' || c == u'`' || c == u'"' || c == u'\'')
                throw Declined {};
            ++k;
        }
        if (k >= n || k == targetFrom)
            throw Declined {};
        const QStringView label = QStringView(s).mid(i + 1, j - i - 1);
        const QString target = s.mid(targetFrom, k - targetFrom);
        qsizetype found = label.size();
        if (label.contains(u"://") && (found = autolinkEnd(label, target)) < 0)
            throw Declined {};
        // "[@handle]" is a mention; an "@" further in may be an e-mail
        // address, which the reader links by itself.
        if (label.lastIndexOf(u'@') > 0)
            throw Declined {};
        const int start = int(text.size());
        if (found < label.size()) {
            runs.append({ Run::Kind::link, start, int(found), target.left(found) });
            runs.append({ Run::Kind::link, start + int(found), int(label.size() - found), target });
        } else {
            runs.append({ Run::Kind::link, start, int(label.size()), target });
        }
        text += shown(label);
        return k + 1;
    }

    const QString &s;
    const qsizetype n;
};

} // namespace

std::optional<InlineMarkdown> InlineMarkdown::read(const QString &markdown)
{
    InlineMarkdown result;
    try {
        refuseOutright(markdown);
        Reader(markdown).read(result.m_text, result.m_runs);
    } catch (const Declined &) {
        return std::nullopt;
    }
    return result;
}
