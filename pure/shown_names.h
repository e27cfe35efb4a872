#pragma once
// Text from the user (file names, option values) made safe to show: in a message on a terminal,
// every control byte and every byte that is not UTF-8 is shown escaped, in the form a shell
// reads back as the same bytes, so that no name can send an escape sequence to the terminal.
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

enum class Quoting {
  WhenNeeded,  // a plain name stays as it is ("pic.txt"), as file names in messages are shown
  Always,      // always in quotes ('gif'), as a value quoted in a sentence is shown
};

// `text` quoted for a POSIX shell. Left as it is (WhenNeeded) where it holds only letters,
// digits, "%+,-./:=@^_" and printable UTF-8 beyond ASCII; else in single quotes, where a quote is
// '\'' and each run of control characters (C0, DEL, C1) and bytes that are not UTF-8 is written
// as $'...' with \a \b \t \n \v \f \r or a three-digit octal escape: "x" ESC "]0;" BEL shows as
// 'x'$'\033'']0;'$'\a'.
std::string ShellQuoted(std::string_view text, Quoting quoting = Quoting::WhenNeeded);

// The bytes of the printable character at the start of `text` in UTF-8 (shortest form, no
// surrogate, at most U+10FFFF); 0 where `text` is empty or starts with a control character or
// with bytes that are not such a character.
std::size_t PrintableCharacterLength(std::string_view text);

}  // namespace host
