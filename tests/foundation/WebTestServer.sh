#!/usr/bin/env bash
# Starts or stops the local HTTPS server of the web tests for one x86_64
# build folder. The test CA and the server key are made here, below the build
# folder (never committed); the tests find the port and the CA certificate in
# C:\Altivo\web-test\ and trust the CA inside the test prefix only.
# Usage: WebTestServer.sh start|stop <build folder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
action=${1:?start or stop}
build=${2:?build folder}
keys="$build/web-test-keys"
public="$build/bin/web-test"
pidfile="$keys/server.pid"

make_certificates() {
    mkdir -p "$keys"
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Altivo Web Test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$keys/ca.key" -out "$keys/ca.crt" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$keys/server.key" -out "$keys/server.csr" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
        >"$keys/server.ext"
    openssl x509 -req -in "$keys/server.csr" -CA "$keys/ca.crt" -CAkey "$keys/ca.key" -CAcreateserial \
        -days 30 -extfile "$keys/server.ext" -out "$keys/server.crt" 2>/dev/null
}

stop_server() {
    if [ -f "$pidfile" ]; then
        local pid
        pid=$(cat "$pidfile")
        # Only our own server: the pid must still run this script's server.
        if grep -qs WebTestServer.py "/proc/$pid/cmdline"; then
            kill "$pid" 2>/dev/null || true
        fi
        rm -f "$pidfile"
    fi
    rm -f "$public/port.txt"
}

case $action in
start)
    stop_server
    if ! openssl x509 -checkend 86400 -noout -in "$keys/server.crt" >/dev/null 2>&1; then
        make_certificates
    fi
    mkdir -p "$public"
    openssl x509 -in "$keys/ca.crt" -outform DER -out "$public/ca.der"
    python3 "$here/WebTestServer.py" --cert "$keys/server.crt" --key "$keys/server.key" \
        --port-file "$public/port.txt" --files "$build/bin" >"$keys/server.log" 2>&1 </dev/null 9>&- &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
        [ -s "$public/port.txt" ] && exit 0
        sleep 0.1
    done
    echo "the web test server did not start:" >&2
    cat "$keys/server.log" >&2
    exit 1
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: $0 start|stop <build folder>" >&2
    exit 2
    ;;
esac
