/*
 * Edits a UTF-16 string with a caret and an anchor, the span between them being the selection.
 * Typed and pasted text goes through Insert, which tries code points one by one on a copy of the
 * text and keeps the copy only when limit, hook and validation agree; SetText applies the limit
 * but neither hook nor validation. Deleting and moving treat a surrogate pair as one character, so
 * positions stay on code point boundaries. onValueChanged is raised after text and caret are
 * updated, so a callback sees the finished state.
 */
#include "platform/ui/input_field_model.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/ui/text_generator_utf16.h"

namespace ui {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

constexpr std::u16string_view EMAIL_SPECIALS = u"!#$%&'*+-/=?^_`{|}~";

}  // namespace

const char* ToString(InputContentType type) {
    // Indexed by the enum's value, so the order must match InputContentType; a new type also needs
    // the bound of 10 below raised.
    static const char* names[] = {"Standard", "Autocorrected", "IntegerNumber", "DecimalNumber", "Alphanumeric",
                                  "Name",     "EmailAddress",  "Password",      "Pin",           "Custom"};
    const int i = static_cast<int>(type);
    return i >= 0 && i < 10 ? names[i] : "Standard";
}

// Owns both PCRE2 objects. The match data may be null if its allocation failed, hence the separate
// checks.
struct InputFieldModel::Pattern {
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
    ~Pattern() {
        if (match) pcre2_match_data_free(match);
        if (code) pcre2_code_free(code);
    }
};

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// Pattern type, which the header only declares.
InputFieldModel::InputFieldModel() = default;
InputFieldModel::~InputFieldModel() = default;

std::string InputFieldModel::text() const { return Utf16ToUtf8(m_text); }

std::string InputFieldModel::displayText() const {
    if (m_contentType != InputContentType::Password && m_contentType != InputContentType::Pin) return text();
    std::u16string stars;
    // Steps by code point: a letter followed by a surrogate pair is three units but gives two
    // asterisks.
    for (std::size_t i = 0; i < m_text.size();) {
        std::size_t n = 1;
        CodePointAt(m_text, i, &n);
        stars.push_back(asteriskChar);
        i += n;
    }
    return Utf16ToUtf8(stars);
}

int InputFieldModel::Snap(int position) const {
    const int size = static_cast<int>(m_text.size());
    position = std::clamp(position, 0, size);
    // Only a position with a unit on both sides can split a pair. In a text that is a single pair,
    // position 1 becomes 0.
    if (position > 0 && position < size && IsHighSurrogate(m_text[static_cast<std::size_t>(position - 1)]) &&
        IsLowSurrogate(m_text[static_cast<std::size_t>(position)]))
        --position;
    return position;
}

void InputFieldModel::Changed() {
    if (onValueChanged) onValueChanged(text());
}

void InputFieldModel::SetText(std::string_view utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    if (m_lineType == InputLineType::SingleLine) std::erase_if(units, [](char16_t c) { return IsLineBreak(c); });
    if (m_limit > 0 && static_cast<int>(units.size()) > m_limit) {
        std::size_t keep = static_cast<std::size_t>(m_limit);
        // With a limit of 3, two letters and a pair make four units; the third is a high half, so
        // only the two letters stay.
        if (IsHighSurrogate(units[keep - 1])) --keep;  // never half a pair
        units.resize(keep);
    }
    // Compared before the move below empties units. Setting an equal text raises no event but
    // still puts the caret at the end.
    const bool changed = units != m_text;
    m_text = std::move(units);
    m_caret = m_anchor = static_cast<int>(m_text.size());
    if (changed) Changed();
}

// The two plain types reset the validation but keep the line type, so they can be multi-line; the
// other types except Custom force a single line.
void InputFieldModel::SetContentType(InputContentType type) {
    m_contentType = type;
    switch (type) {
        case InputContentType::Standard:
        case InputContentType::Autocorrected: m_validation = InputCharacterValidation::None; break;
        case InputContentType::IntegerNumber:
        case InputContentType::Pin: m_validation = InputCharacterValidation::Integer; break;
        case InputContentType::DecimalNumber: m_validation = InputCharacterValidation::Decimal; break;
        case InputContentType::Alphanumeric: m_validation = InputCharacterValidation::Alphanumeric; break;
        case InputContentType::Name: m_validation = InputCharacterValidation::Name; break;
        case InputContentType::EmailAddress: m_validation = InputCharacterValidation::EmailAddress; break;
        case InputContentType::Password: m_validation = InputCharacterValidation::None; break;
        case InputContentType::Custom: return;
    }
    if (type != InputContentType::Standard && type != InputContentType::Autocorrected) m_lineType = InputLineType::SingleLine;
}

void InputFieldModel::SetCharacterLimit(int limit) {
    m_limit = std::max(0, limit);
    // Cutting through SetText also moves the caret to the end and raises onValueChanged; a text
    // that already fits is left untouched.
    if (m_limit > 0 && static_cast<int>(m_text.size()) > m_limit) SetText(text());
}

bool InputFieldModel::SetValidationPattern(std::string_view utf8Pattern) {
    // The old pattern goes first, so a failed compile cannot leave it in force.
    m_pattern.reset();
    m_patternBroken = false;
    // Whole-text matching: the pattern must reach the end (a prefix still counts as partial).
    const std::u16string pattern = u"(?:" + Utf8ToUtf16(utf8Pattern) + u")\\z";
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                         PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &code, &offset, nullptr);
    if (!compiled) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, 256);
        // The reported offset counts the three units of the "(?:" put in front, so 3 is taken off:
        // 5 becomes 2 in the caller's pattern.
        engine::Log::Error("[InputField] validation pattern does not compile at " + std::to_string(offset >= 3 ? offset - 3 : 0) + ": " +
                           Utf16ToUtf8(reinterpret_cast<const char16_t*>(message)));
        m_patternBroken = true;
        return false;
    }
    m_pattern = std::make_unique<Pattern>();
    m_pattern->code = compiled;
    m_pattern->match = pcre2_match_data_create_from_pattern(compiled, nullptr);
    return true;
}

bool InputFieldModel::MatchesPattern(const std::u16string& candidate) const {
    // With no pattern set everything passes; after a failed compile nothing does.
    if (!m_pattern) return !m_patternBroken;
    // Anchored at the start, while the added \z demands the end. For \d{3}, "12" passes as a
    // partial match and "123" as a full one, but "1234" is refused. Other negative results, errors
    // included, refuse too.
    const int rc = pcre2_match(m_pattern->code, reinterpret_cast<PCRE2_SPTR>(candidate.data()), candidate.size(), 0,
                               PCRE2_ANCHORED | PCRE2_PARTIAL_SOFT, m_pattern->match, nullptr);
    return rc >= 0 || rc == PCRE2_ERROR_PARTIAL;
}

// Judges one unit against m_text as it is before the insertion, with `at` as the index it would
// take. Insert calls it only for single-unit code points, after any selection is gone, so typing a
// minus over a fully selected "-5" is accepted.
bool InputFieldModel::ValidateByType(int at, char16_t c) const {
    const std::u16string& t = m_text;
    const auto pos = static_cast<std::size_t>(at);
    switch (m_validation) {
        case InputCharacterValidation::None:
        case InputCharacterValidation::Regex: return true;
        case InputCharacterValidation::Integer:
            return IsDigit(c) || (c == u'-' && at == 0 && (t.empty() || t[0] != u'-'));
        case InputCharacterValidation::Decimal:
            if (IsDigit(c) || (c == u'-' && at == 0 && (t.empty() || t[0] != u'-'))) return true;
            // One separator in all, of either kind: "1.5" takes neither a second point nor a
            // comma.
            return (c == u'.' || c == u',') && t.find_first_of(u".,") == std::u16string::npos;
        case InputCharacterValidation::Alphanumeric: return IsDigit(c) || IsAsciiLetter(c);
        case InputCharacterValidation::Name:
            // Both neighbours are checked, because the caret may stand before an existing space:
            // "Ann Lee" refuses a space at 3 and at 4.
            if (c == u' ') return at > 0 && t[pos - 1] != u' ' && (pos >= t.size() || t[pos] != u' ');
            if (c == u'\'') return at > 0 && t[pos - 1] != u'\'';
            return IsAsciiLetter(c) || (c >= 0xC0 && !IsSurrogate(c));
        case InputCharacterValidation::EmailAddress:
            if (IsDigit(c) || IsAsciiLetter(c) || EMAIL_SPECIALS.find(c) != std::u16string_view::npos) return true;
            if (c == u'@') return t.find(u'@') == std::u16string::npos;
            if (c == u'.') return at > 0 && t[pos - 1] != u'.' && (pos >= t.size() || t[pos] != u'.');
            return false;
    }
    return true;
}

int InputFieldModel::Insert(std::string_view utf8) {
    const std::u16string input = Utf8ToUtf16(utf8);
    if (input.empty()) return 0;
    // A break on its own counts as the Enter key and submits, also for MultiLineSubmit, leaving
    // text and selection as they are. Breaks inside longer input are dropped in the loop instead.
    const bool lineBreakOnly = input == u"\n" || input == u"\r" || input == u"\r\n";
    if (lineBreakOnly && m_lineType != InputLineType::MultiLineNewline) {
        if (onSubmit) onSubmit(text());
        return 0;
    }
    if (hasSelection()) DeleteSelection();
    int inserted = 0;
    for (std::size_t i = 0; i < input.size();) {
        std::size_t n = 1;
        const char32_t cp = CodePointAt(input, i, &n);
        const std::u16string_view unitsOf(input.data() + i, n);
        i += n;
        if (IsLineBreak(cp) && m_lineType != InputLineType::MultiLineNewline) continue;  // pasted breaks dropped
        // Stops rather than skips: with a limit of 3 and two units present, a pair does not fit,
        // and a later single letter is not taken in its place. Refused characters, by contrast,
        // are skipped and the rest goes on.
        if (m_limit > 0 && static_cast<int>(m_text.size() + n) > m_limit) break;
        // Every unit through the hook and the validation; the code point goes in whole or not at all.
        std::u16string candidate = m_text;
        bool ok = true;
        for (std::size_t k = 0; k < n && ok; ++k) {
            char16_t unit = unitsOf[k];
            const int at = m_caret + static_cast<int>(k);
            if (onValidateInput) {
                // The view points into a local copy and is valid only during the call. For the
                // second half of a pair it already contains the first.
                const char16_t answer = onValidateInput(candidate, at, unit);
                // The hook may replace a single unit, but not with a surrogate, and must return
                // both halves of a pair unchanged; otherwise half a pair could enter the text.
                if (answer == 0 || (n == 2 && answer != unit) || (n == 1 && IsSurrogate(answer))) ok = false;
                unit = answer;
            }
            // Pairs pass only under None and Regex; the other validations accept no code point
            // that needs two units.
            ok = ok && (n == 2 ? m_validation == InputCharacterValidation::None || m_validation == InputCharacterValidation::Regex
                               : ValidateByType(at, unit));
            if (ok) candidate.insert(static_cast<std::size_t>(at), 1, unit);
        }
        // The pattern sees the candidate only once the whole code point is in, never with half a
        // pair.
        if (ok && m_validation == InputCharacterValidation::Regex) ok = MatchesPattern(candidate);
        if (!ok) continue;
        // Runs after validation and changes ASCII letters only: typing "ann lEE" gives "Ann Lee".
        if (m_contentType == InputContentType::Name && n == 1) {
            // Words start upper case.
            const auto at = static_cast<std::size_t>(m_caret);
            char16_t& c = candidate[at];
            const bool wordStart = at == 0 || candidate[at - 1] == u' ';
            if (wordStart && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
            if (!wordStart && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        }
        m_text = std::move(candidate);
        m_caret += static_cast<int>(n);
        m_anchor = m_caret;
        inserted += static_cast<int>(n);
    }
    // One event for the whole input, however many characters went in.
    if (inserted > 0) Changed();
    return inserted;
}

// Raises no event itself, so that Insert can replace a selection with a single notification. The
// caret may lie on either side of the anchor, hence min and max.
void InputFieldModel::DeleteSelection() {
    const int from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    m_text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    m_caret = m_anchor = from;
}

void InputFieldModel::Backspace() {
    if (hasSelection()) {
        DeleteSelection();
        Changed();
        return;
    }
    if (m_caret == 0) return;
    int from = m_caret - 1;
    if (from > 0 && IsLowSurrogate(m_text[static_cast<std::size_t>(from)]) && IsHighSurrogate(m_text[static_cast<std::size_t>(from - 1)])) --from;
    m_text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(m_caret - from));
    m_caret = m_anchor = from;
    Changed();
}

void InputFieldModel::DeleteForward() {
    if (hasSelection()) {
        DeleteSelection();
        Changed();
        return;
    }
    if (m_caret >= static_cast<int>(m_text.size())) return;
    std::size_t n = 1;
    CodePointAt(m_text, static_cast<std::size_t>(m_caret), &n);
    m_text.erase(static_cast<std::size_t>(m_caret), n);
    Changed();
}

void InputFieldModel::SetCaret(int position, bool select) {
    m_caret = Snap(position);
    if (!select) m_anchor = m_caret;
}

void InputFieldModel::MoveLeft(bool select) {
    // A plain move with a selection only collapses it to the near edge: with anchor 2 and caret 5,
    // left goes to 2 and right to 5.
    if (hasSelection() && !select) {
        SetCaret(std::min(m_caret, m_anchor));
        return;
    }
    int p = m_caret - 1;
    if (p > 0 && IsLowSurrogate(m_text[static_cast<std::size_t>(p)]) && IsHighSurrogate(m_text[static_cast<std::size_t>(p - 1)])) --p;
    SetCaret(std::max(0, p), select);
}

void InputFieldModel::MoveRight(bool select) {
    if (hasSelection() && !select) {
        SetCaret(std::max(m_caret, m_anchor));
        return;
    }
    if (m_caret >= static_cast<int>(m_text.size())) return SetCaret(m_caret, select);
    std::size_t n = 1;
    // The full width is needed because Snap rounds down: one unit into a pair would fall back to
    // where the caret started.
    CodePointAt(m_text, static_cast<std::size_t>(m_caret), &n);
    SetCaret(m_caret + static_cast<int>(n), select);
}

void InputFieldModel::MoveToStart(bool select) { SetCaret(0, select); }
void InputFieldModel::MoveToEnd(bool select) { SetCaret(static_cast<int>(m_text.size()), select); }

// No Snap needed, since the start and the end never lie inside a pair.
void InputFieldModel::SelectAll() {
    m_anchor = 0;
    m_caret = static_cast<int>(m_text.size());
}

std::string InputFieldModel::selectedText() const {
    if (m_contentType == InputContentType::Password) return {};  // never handed out
    const int from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    return Utf16ToUtf8(std::u16string_view(m_text).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

std::string InputFieldModel::Cut() {
    // A password is left undeleted as well, since its text could not be handed back.
    if (m_contentType == InputContentType::Password || !hasSelection()) return {};
    std::string s = selectedText();
    DeleteSelection();
    Changed();
    return s;
}

}  // namespace ui
