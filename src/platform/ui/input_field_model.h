// What an input field edits, apart from drawing and input events: the text, the caret and the
// selection, content types with their character validation, a character limit, and the
// on-validate hook. Positions and the limit count UTF-16 units (as scripts index strings); a
// surrogate pair is never split: the caret steps over it, deleting takes both halves, and a pair
// is inserted whole or not at all (not when the limit has room for one unit, not when the hook or
// the validation refuses either half).
//
// The Regex validation (PCRE2, 16-bit units) accepts a typed character when the text it would
// make still matches the pattern, completely or as a prefix of a match. A pattern that does not
// compile is logged and accepts nothing. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

enum class InputContentType {
    Standard = 0, Autocorrected = 1, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4, Name = 5,
    EmailAddress = 6, Password = 7, Pin = 8, Custom = 9,
};
enum class InputLineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
enum class InputCharacterValidation { None = 0, Integer = 1, Decimal = 2, Alphanumeric = 3, Name = 4, EmailAddress = 5, Regex = 6 };
const char* ToString(InputContentType type);

class InputFieldModel {
public:
    // (text so far, index where the unit goes, the unit) -> the unit to insert, or 0 to refuse.
    using ValidateHook = std::function<char16_t(std::u16string_view text, int charIndex, char16_t addedChar)>;

    InputFieldModel();
    ~InputFieldModel();
    InputFieldModel(const InputFieldModel&) = delete;
    InputFieldModel& operator=(const InputFieldModel&) = delete;

    // UTF-8 views of the text; SetText keeps at most `characterLimit` units (never half a pair),
    // drops line feeds of a single-line field and puts the caret at the end.
    std::string text() const;
    void SetText(std::string_view utf8);
    const std::u16string& units() const { return m_text; }
    // What is drawn: the text, or one asterisk per character (not per unit) for passwords and pins.
    std::string displayText() const;
    char16_t asteriskChar = u'*';

    InputContentType contentType() const { return m_contentType; }
    // Sets the line type and validation that the type implies (Custom keeps them).
    void SetContentType(InputContentType type);
    InputLineType lineType() const { return m_lineType; }
    void SetLineType(InputLineType type) { m_lineType = type; }
    InputCharacterValidation characterValidation() const { return m_validation; }
    void SetCharacterValidation(InputCharacterValidation validation) { m_validation = validation; }
    // The Regex validation's pattern; false (logged) when PCRE2 does not compile it.
    bool SetValidationPattern(std::string_view utf8Pattern);
    int characterLimit() const { return m_limit; }  // 0: none
    void SetCharacterLimit(int limit);
    ValidateHook onValidateInput;

    // Typing: each code point through the hook, the validation and the limit; a line feed ends a
    // single-line edit (onSubmit) instead of being inserted. Replaces the selection. Returns the
    // number of units inserted.
    int Insert(std::string_view utf8);
    void Backspace();
    void DeleteForward();
    // Caret moves; with `select` the selection grows from its anchor.
    void MoveLeft(bool select);
    void MoveRight(bool select);
    void MoveToStart(bool select);
    void MoveToEnd(bool select);
    void SelectAll();
    void SetCaret(int position, bool select = false);  // snapped off the middle of a pair

    int caretPosition() const { return m_caret; }
    int selectionAnchorPosition() const { return m_anchor; }
    bool hasSelection() const { return m_caret != m_anchor; }
    // The selection (empty for passwords, which are never handed out).
    std::string selectedText() const;
    std::string Cut();
    void Paste(std::string_view utf8) { Insert(utf8); }

    // Events: the text changed; Enter in a single-line field.
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onSubmit;

private:
    bool Accept(std::u16string_view candidate, int at, char16_t& unit);
    bool ValidateByType(int at, char16_t unit) const;
    bool MatchesPattern(const std::u16string& candidate) const;
    int Snap(int position) const;
    void DeleteSelection();
    void Changed();

    std::u16string m_text;
    int m_caret = 0, m_anchor = 0;
    int m_limit = 0;
    InputContentType m_contentType = InputContentType::Standard;
    InputLineType m_lineType = InputLineType::SingleLine;
    InputCharacterValidation m_validation = InputCharacterValidation::None;
    struct Pattern;
    std::unique_ptr<Pattern> m_pattern;
    bool m_patternBroken = false;
};

}  // namespace ui
