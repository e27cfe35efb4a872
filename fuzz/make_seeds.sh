#!/bin/bash
# Writes the seed corpora of the fuzz targets, fuzz/seeds/NAME/, which `make check` runs each
# target's entry point over and `make fuzz-run` starts from. The committed seeds are what this
# script wrote; run it again only to change them. Needs tic (ncurses-bin).
set -euo pipefail
seeds=$(cd "$(dirname "$0")" && pwd)/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{terminfo,key_decoder,renderer,console_output,options}

# COUNT bytes of a fixed pseudo-random sequence from SEED, as printf escapes.
State=1
random_bytes() {
  local count=$1 i out=""
  State=$2
  for ((i = 0; i < count; ++i)); do
    State=$(((State * 1103515245 + 12345) % 2147483648))
    out+=$(printf '\\%03o' $(((State >> 16) & 255)))
  done
  printf '%s' "$out"
}

# A screen of text rows: row r is character C+r in attribute A+r, then blanks in 07h.
text_screen() {
  local char=$1 attribute=$2 row column out=""
  for ((row = 0; row < 25; ++row)); do
    for ((column = 0; column < 80; ++column)); do
      if ((column < 20 + row * 2)); then
        out+=$(printf '\\%03o\\%03o' $(((char + row) & 255)) $(((attribute + row) & 255)))
      else
        out+='\040\007'
      fi
    done
  done
  printf '%s' "$out"
}

# terminfo: compiled entries of a terminal without cursor addressing, a vt100-like one, an
# xterm-like one with direct colour in the 32-bit number format, one whose cup is not the CSI
# form, and a header cut short.
compile() {
  local name=$1 source=$2 db
  db=$(mktemp -d)
  printf '%s\n' "$source" >"$db/source.ti"
  tic -x -o "$db" "$db/source.ti"
  cp "$db/${name:0:1}/$name" "$seeds/terminfo/$name"
  rm -rf "$db"
}
compile plain 'plain|text and nothing else,
	am, cols#80, lines#24, bel=^G, cr=\r, cud1=\n, ind=\n,'
compile vt100ish 'vt100ish|a vt100 of sorts,
	am, xenl, cols#80, lines#24, it#8, bel=^G, blink=\E[5m, bold=\E[1m, rev=\E[7m,
	smul=\E[4m, rmul=\E[m, sgr0=\E[m, clear=\E[H\E[J, ed=\E[J, el=\E[K, cr=\r,
	csr=\E[%i%p1%d;%p2%dr, cup=\E[%i%p1%d;%p2%dH$<5>, ind=\n, ri=\EM, smam=\E[?7h,
	rmam=\E[?7l,'
compile direct 'direct|xterm-like in direct colour,
	am, bce, xenl, colors#0x1000000, RGB, Tc, cols#80, lines#24, pairs#0x10000,
	cup=\E[%i%p1%d;%p2%dH, smcup=\E[?1049h, rmcup=\E[?1049l, civis=\E[?25l,
	cnorm=\E[?25h, ech=\E[%p1%dX, hpa=\E[%i%p1%dG, vpa=\E[%i%p1%dd, il1=\E[L, dl1=\E[M,
	il=\E[%p1%dL, dl=\E[%p1%dM, indn=\E[%p1%dS, rin=\E[%p1%dT, ed=\E[J, csr=\E[%i%p1%d;%p2%dr,
	ind=\n, ri=\EM, blink=\E[5m, bold=\E[1m, rev=\E[7m, smul=\E[4m, smam=\E[?7h,
	rmam=\E[?7l,'
compile vt52ish "vt52ish|cursor addressing of another form,
	cols#80, lines#24, colors#8, cup=\EY%p1%' '%+%c%p2%' '%+%c, clear=\EH\EJ,"
head -c 7 "$seeds/terminfo/direct" >"$seeds/terminfo/cut-header"

# key_decoder: the first byte seeds the piece sizes. Arrows, keypad and function keys, Alt with
# letters and other keys, a lone Esc, Ctrl keys, UTF-8 text, a sequence cut off, a mouse report.
key_seed() { printf "$2" >"$seeds/key_decoder/$1"; }
key_seed cursor-keys '\001\033[A\033[B\033[C\033[D\033OA\033[1;5C\033[H\033[F\033[2~\033[3~'
key_seed keypad '\002\033Ok\033Om\033OM\033[5~\033[6~+-'
key_seed function-keys '\003\033OP\033OQ\033[15~\033[24~\033[1;2P\033[11~'
key_seed alt-keys '\004\033x\033X\033-\033=\033.\033 \033\r\033\033\0337'
key_seed lone-escapes '\005\033\033\033['
key_seed controls '\006\003\032\034\010\177\t\r\n\000\001'
key_seed text '\007caf\303\251 \342\224\200 \360\237\231\202 \377\376 abc'
key_seed cut-sequence '\010\033[1;'
key_seed mouse '\011\033[<0;10;5M\033[M !!\033[?1;2c\033]11;rgb:0/0/0\033\\'

# renderer: for each terminal kind, a previous screen, a cursor and one kind of update (a new
# screen, edits, rows moved, two blocks moved, the end blanked, a window moved), with a line for
# the line mode after it.
for ((kind = 0; kind < 12; ++kind)); do
  shape=$(((kind & 1) | (kind % 6) << 1 | (kind * 5 % 6) << 4))
  {
    printf "$(printf '\\%03o\\%03o' "$kind" "$shape")"
    if ((kind % 2)); then
      printf "$(text_screen $((0xB0 + kind)) $((0x17 + kind * 16)))"
    else
      printf "$(random_bytes 4000 $((kind + 1)))"
    fi
    printf "$(printf '\\%03o\\%03o\\%03o' $((kind * 2)) $((kind * 7)) $((kind % 6)))"
    printf "$(random_bytes 4400 $((kind + 100)))"
  } >"$seeds/renderer/kind-$(printf %02d "$kind")"
done

# console_output: cursor row and column, attribute, where the bytes split; then the bytes.
console_seed() { printf "$2" >"$seeds/console_output/$1"; }
console_seed lines '\000\000\037\005Hello\r\nworld\a\r\n\ttab\bback\n'
console_seed last-row '\030\117\007\003xy\r\n\r\nscrolled\a'
console_seed off-screen '\036\120\007\002off the screen\r\n'
lines=""
for ((row = 0; row < 40; ++row)); do lines+="line $row of a listing\\r\\n"; done
console_seed scroll "\\005\\012\\116\\100$lines"

# options: a command line, its arguments split at NUL bytes; the whole text is also tried as an
# output name pattern and as a name to quote.
options_seed() { printf '%b' "$2" >"$seeds/options/$1"; }
options_seed frames '-n\x000-9\x00-o\x00f-%02d.png\x00pic.txt'
options_seed formats '-f\x00HTML\x00--colours=256\x00--ice\x00-o\x00-\x00pic'
options_seed pattern 'out-%%-%d-%0Nd-%5d.ans'
options_seed escapes 'x\033]0;pwn\007\377\376.txt'
options_seed help '--help'
options_seed art-ansi '-o\x00art-%f.ANS\x00--title=T\303\255tulo\x00--author=A\x00--group=G\x00--ice\x00--nine\x00a.bin\x00-'
options_seed animations '--anim\x00--delay=500\x00--scale=8\x00--aspect\x00-f\x00PNG\x00-o\x00png/%f-%02d.png\x00a\x00b'
options_seed limits '--scale=9\x00--delay=0\x00--title=0123456789012345678901234567890123456\x00-f\x00gif\x00p'
options_seed formats-all '-f\x00bin\x00-f\x00cp437\x00-f\x00apng\x00-o\x00x.gif\x00--animate\x00p'
