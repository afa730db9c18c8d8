#!/usr/bin/env bash
# Remakes the seed corpus of the mo_reader fuzz target: the test catalogue
# compiled by msgfmt in both byte orders, a catalogue of plural and ordinal
# templates, and a few damaged headers.
set -eu
cd "$(dirname "$0")"
out=corpus/mo_reader
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
msgfmt --endianness=little -o "$out/de_little.mo" ../i18n/po/de.po
msgfmt --endianness=big -o "$out/de_big.mo" ../i18n/po/de.po
cat >"$tmp/templates.po" <<'PO'
msgid ""
msgstr "Plural-Forms: nplurals=2; plural=n/0;\n"

msgid "a"
msgstr "%&1[one%|%1% many%] %2#f% %s%s %3%"

msgid "b"
msgstr "%&2[x%&1[y%|z%]%|w%]%%%q%"

msgid "c"
msgstr "%&3[%s%]%4#%"
PO
msgfmt -o "$out/templates.mo" "$tmp/templates.po"
# Damaged copies: wrong magic, revision 1, a huge count, an offset past the end.
/usr/bin/python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
good = open(f"{out}/de_little.mo", "rb").read()
def patch(name, offset, value):
    b = bytearray(good)
    b[offset:offset + 4] = struct.pack("<I", value)
    open(f"{out}/{name}", "wb").write(bytes(b))
patch("bad_magic.mo", 0, 0x12345678)
patch("revision_1.mo", 4, 1)
patch("huge_count.mo", 8, 0xFFFFFFFF)
patch("offset_past_end.mo", 32, 0xFFFFFFF0)
open(f"{out}/truncated.mo", "wb").write(good[:40])
PY
