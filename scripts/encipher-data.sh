#!/usr/bin/env bash
# Enciphers a readable XML document into the form the junk cleaner reads as
# its category data file: AES-256-CBC with PKCS#5 padding, the 32 bytes of the
# passphrase as key, the crypter's fixed initialisation vector, then Base64 on
# one line. Written apart from the module's own code, so a fault there cannot
# hide behind the same fault here.
# Usage: encipher-data.sh <readable.xml> <out.dat> [passphrase]
set -euo pipefail
source_file=$(realpath -ms -- "${1:?readable XML document}")
out=$(realpath -ms -- "${2:?enciphered file}")
passphrase=${3:-Wq7RbN3xTe5LmK8vPc2YsHd6GaJ4Uf9Z}
iv_text=quartzlemonadeok

[ ${#passphrase} -eq 32 ] || { echo "encipher-data: the passphrase must be 32 bytes" >&2; exit 2; }
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
tmp="$out.tmp.$$"
openssl enc -aes-256-cbc -K "$(hex "$passphrase")" -iv "$(hex "$iv_text")" -in "$source_file" | base64 -w0 >"$tmp"
mv -f "$tmp" "$out"
