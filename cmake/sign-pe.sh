#!/usr/bin/env bash
# Authenticode signing of build outputs with osslsigncode.
#   sign-pe.sh certificate <out.crt> <out.key> <subject>   makes a throwaway code-signing certificate
#   sign-pe.sh sign <crt> <key> <in> [<out>]               signs (in place when no out is given)
#   sign-pe.sh strip <in> <out>                            writes a copy without its signature
# Work goes through a temporary file, so an interrupted step never leaves a
# half-written binary under the real name.
set -euo pipefail
mode=$1
shift
case "$mode" in
certificate)
    crt=$1 key=$2 subject=$3
    mkdir -p "$(dirname "$crt")"
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=$subject/O=$subject" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -keyout "$key.tmp" -out "$crt.tmp" >/dev/null 2>&1
    mv -f "$key.tmp" "$key"
    mv -f "$crt.tmp" "$crt"
    ;;
sign)
    crt=$1 key=$2 in=$3 out=${4:-$3}
    tmp="$out.signing"
    rm -f "$tmp" "$tmp.sig" "$tmp.bare"
    # A signature already present (a re-signed copy) is replaced, not nested.
    src="$in"
    if osslsigncode extract-signature -in "$in" -out "$tmp.sig" >/dev/null 2>&1; then
        osslsigncode remove-signature -in "$in" -out "$tmp.bare" >/dev/null
        src="$tmp.bare"
    fi
    osslsigncode sign -certs "$crt" -key "$key" -h sha256 -in "$src" -out "$tmp" >/dev/null
    rm -f "$tmp.sig" "$tmp.bare"
    mv -f "$tmp" "$out"
    ;;
strip)
    in=$1 out=$2
    rm -f "$out.tmp"
    osslsigncode remove-signature -in "$in" -out "$out.tmp" >/dev/null
    mv -f "$out.tmp" "$out"
    ;;
*)
    echo "sign-pe.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
