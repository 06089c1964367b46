#!/usr/bin/env bash
# Makes the certificates of the TLS tests in DIR: a test CA (ca.pem), a
# server certificate it signed for the name "localhost" only (server.pem,
# server.key), and a second, self-signed one for the same name (other.pem,
# other.key). Two more fail in ways no user can judge: long.pem holds a
# certificate for "localhost" with a chain of 17 CAs below the test CA, more
# than a client verifies (long.key; long-chain.pem the CAs alone, nearest
# first), and notca.pem one for "localhost"
# signed by server.pem, which is no CA, with that one after it (notca.key).
# Usage: test-certs.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj "/CN=Seltra Test CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign"
q openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
  -keyout server.key -out server.csr
printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n' > server.ext
q openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem
q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" -keyout other.key -out other.pem

# A leaf for "localhost" signed by the key and certificate given.
leaf() { # NAME SIGNER_CERT SIGNER_KEY
  q openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
    -keyout "$1.key" -out "$1.csr"
  q openssl x509 -req -in "$1.csr" -CA "$2" -CAkey "$3" -CAcreateserial -days 2 \
    -extfile server.ext -out "$1.leaf.pem"
}
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n' > ca.ext
signer=ca
chain=()
for i in $(seq 1 17); do
  q openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Seltra Test CA $i" \
    -keyout "ca$i.key" -out "ca$i.csr"
  q openssl x509 -req -in "ca$i.csr" -CA "$signer.pem" -CAkey "$signer.key" -CAcreateserial \
    -days 2 -extfile ca.ext -out "ca$i.pem"
  chain=("ca$i.pem" "${chain[@]}")
  signer=ca$i
done
leaf long "$signer.pem" "$signer.key"
cat "${chain[@]}" > long-chain.pem
cat long.leaf.pem long-chain.pem > long.pem
leaf notca server.pem server.key
cat notca.leaf.pem server.pem > notca.pem
chmod 600 ./*.key
