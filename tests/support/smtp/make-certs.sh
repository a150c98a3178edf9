#!/usr/bin/env bash
# Makes the certificates of the mail tests in the folder given:
#   ca.crt                      the test CA, which the tests trust
#   server.crt/.key             "localhost" and 127.0.0.1, signed by the test CA
#   other-host.crt/.key         signed by the test CA, but for another host name
#   untrusted.crt/.key          "localhost" and 127.0.0.1, signed by a CA nobody trusts
set -eu
dir=$1
cd "$dir"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"

make_ca() { # name
  openssl req -x509 $ec -keyout "$1.key" -out "$1.crt" -days 2 -subj "/CN=Vantorell $1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_server() { # name ca commonName subjectAltName
  openssl req $ec -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
    "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial -out "$1.crt" -days 2 \
    -extfile "$1.ext" 2>/dev/null
}

make_ca ca
make_ca rogue-ca
make_server server ca localhost "DNS:localhost,IP:127.0.0.1"
make_server other-host ca other.example "DNS:other.example"
make_server untrusted rogue-ca localhost "DNS:localhost,IP:127.0.0.1"
