// What a row of a text data file is: blank, a comment, numbers, a key and
// its value, a line of text, padding, or damage.  One function decides it
// for every text reader; a format says only what its comment marks and its
// keys look like.
//
// The byte policy, in the order classify_row applies it:
//
//   | the row                                                  | kind     |
//   |----------------------------------------------------------|----------|
//   | blanks, tabs and a carriage return only                  | Blank    |
//   | first character a comment mark of the format             | Comment  |
//   | blanks, NUL, SUB, form feeds and vertical tabs only      | Padding  |
//   | a control code but tab and CR; a NUL or SUB before the   | Damage   |
//   |   run that pads the row's end; any control code against |          |
//   |   a digit or among the row's leading numbers             |          |
//   | a byte of 128 or above against a digit, or standing in   | Damage   |
//   |   a word among the leading numbers, that is no sign of  |          |
//   |   text (° θ Å µ α β); a sign between two digits; such   |          |
//   |   bytes alone in a row                                   |          |
//   | a key of the format ("_WL1=...", "LabdaAlpha1,...")      | KeyValue |
//   | begins with a number                                     | Numbers  |
//   | anything else                                            | Text     |
//
// A key's value is looked at as a row of its own.  Padding (a run of NUL,
// SUB, FF or VT at a row's end, or a row of them) is no fault in itself:
// the reader passes it only after its last row of data, where it pads the
// file, and elsewhere names it as damage, since there it stands where a
// number or a row was.  The DOS end mark as the file's very last byte is
// taken off before any row is read.
#pragma once

#include <cstddef>
#include <string_view>

namespace textrows {

enum class RowKind { Blank, Comment, Numbers, KeyValue, Text, Padding, Damage };

// What a format makes differ.
struct RowSyntax {
    // A row whose first non-blank character is one of these is a comment.
    std::string_view comment_marks;
    // The mark counts only as the row's very first character.
    bool marks_in_first_column = false;
    // Keys: a row whose first word begins with key_lead (any letter when it
    // is '\0') is a key, its value the text after the first key_end.  No
    // keys when key_end is '\0'.
    char key_lead = '\0';
    char key_end = '\0';
    // Characters that part numbers as a blank does (",").
    std::string_view separators;
};

inline constexpr std::size_t kNone = std::string_view::npos;

struct Row {
    RowKind kind = RowKind::Blank;
    int numbers = 0;               // number words at the start (of the value of a key)
    std::size_t numbers_end = 0;   // where the last of them ends
    std::size_t text = kNone;      // where the first word after them begins
    std::size_t padding = kNone;   // where the run that pads the row's end begins
    std::size_t fault = kNone;     // Damage: the byte at fault
    std::size_t key_end = kNone;   // KeyValue: where the key ends
    std::size_t value = kNone;     // KeyValue: where the value begins (kNone: no key_end)
};

Row classify_row(std::string_view line, const RowSyntax& syntax = {});

// Bytes of a sign of text that may stand against a number ("25°C",
// "1.5406Å", "2θ") at `at`, in UTF-8 or Latin-1; 0 when none stands there.
std::size_t text_sign_length(std::string_view line, std::size_t at);

}  // namespace textrows
