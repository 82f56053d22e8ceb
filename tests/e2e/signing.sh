#!/usr/bin/env bash
# tools/sign on the real Windows build, with throw-away certificates made
# here: the signed exe verifies, keeps what the release checks ask for and
# the version Windows reads, gives the original bytes back when the signature
# is removed, and still installs under Wine; a signature that does not verify leaves no file; a time stamp is
# added only when asked for, here by a time stamp server of this test's own.
source "$(dirname "$0")/lib.sh"

keys=$BUILD/signing
rm -rf "$keys"
mkdir -p "$keys"
certificate() {  # certificate NAME SUBJECT EXTENDED-KEY-USAGE
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$keys/$1-key.pem" -out "$keys/$1.pem" \
    -subj "/CN=$2" -addext "extendedKeyUsage=critical,$3" -addext "keyUsage=critical,digitalSignature" 2>/dev/null
}
certificate signer "Kestrova test signer" codeSigning
certificate other "Someone else" codeSigning
certificate stamps "Kestrova test time stamps" timeStamping

signed=$keys/kestrova-setup.exe
check "sign: tools/sign succeeds" "$SOURCE/tools/sign" "$keys/signer.pem" "$keys/signer-key.pem" "$SETUP" "$signed"
verified=$(osslsigncode verify -in "$signed" -CAfile "$keys/signer.pem" 2>&1 || true)
check "sign: the signature verifies on its own" grep -q 'Signature verification: ok' <<< "$verified"
check "sign: by the test signer, SHA-256" grep -qE 'Message digest algorithm *: SHA256' <<< "$verified"
check "sign: no time stamp without --timestamp" grep -q 'Timestamp is not available' <<< "$verified"
check "sign: the unsigned exe is left as it was" fails osslsigncode verify -in "$SETUP" -CAfile "$keys/signer.pem"
check "sign: the signed exe still passes tools/check-pe" "$SOURCE/tools/check-pe" "$signed" "$SOURCE/src/common/version.h"
osslsigncode remove-signature -in "$signed" -out "$keys/unsigned.exe" >/dev/null 2>&1 || true
check "sign: removing the signature gives the original bytes" cmp "$SETUP" "$keys/unsigned.exe"

# Verified against roots it does not reach, or signed with a key that is not
# the certificate's: a failure, and no OUT.exe at all.
check "refused: a chain outside the given roots fails" fails "$SOURCE/tools/sign" --ca "$keys/other.pem" \
  "$keys/signer.pem" "$keys/signer-key.pem" "$SETUP" "$keys/refused.exe"
check "refused: a key not of the certificate fails" fails "$SOURCE/tools/sign" \
  "$keys/signer.pem" "$keys/other-key.pem" "$SETUP" "$keys/refused.exe"
check "refused: an unreachable time stamp server fails" fails "$SOURCE/tools/sign" --timestamp http://127.0.0.1:9/ \
  "$keys/signer.pem" "$keys/signer-key.pem" "$SETUP" "$keys/refused.exe"
check "refused: nothing written" test -z "$(find "$keys" -name '*refused*')"

# A time stamp server on this machine: openssl answers each request.
cat > "$keys/stamps.cnf" <<EOF
[ tsa ]
default_tsa = stamps
[ stamps ]
serial = $keys/stamps.serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
ess_cert_id_alg = sha256
EOF
echo 01 > "$keys/stamps.serial"
cat > "$keys/stamps.py" <<'EOF'
import http.server, os, subprocess, sys
keys = sys.argv[1]
class Stamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        with open(os.path.join(keys, "request.tsq"), "wb") as f:
            f.write(self.rfile.read(int(self.headers["Content-Length"])))
        subprocess.run(["openssl", "ts", "-reply", "-config", os.path.join(keys, "stamps.cnf"),
                        "-queryfile", os.path.join(keys, "request.tsq"), "-inkey", os.path.join(keys, "stamps-key.pem"),
                        "-signer", os.path.join(keys, "stamps.pem"), "-out", os.path.join(keys, "reply.tsr")],
                       check=True, capture_output=True)
        with open(os.path.join(keys, "reply.tsr"), "rb") as f:
            reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Stamps)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
python3 "$keys/stamps.py" "$keys" > "$keys/stamps.port" 2>"$keys/stamps.log" &
stamps=$!
trap 'kill "$stamps" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$keys/stamps.port" ] && break; sleep 0.1; done
url=http://127.0.0.1:$(cat "$keys/stamps.port")/
stamped=$keys/stamped.exe
check "time stamp: tools/sign --timestamp succeeds" "$SOURCE/tools/sign" --timestamp "$url" \
  --timestamp-ca "$keys/stamps.pem" "$keys/signer.pem" "$keys/signer-key.pem" "$SETUP" "$stamped"
kill "$stamps"
verified=$(osslsigncode verify -in "$stamped" -CAfile "$keys/signer.pem" -TSA-CAfile "$keys/stamps.pem" 2>&1 || true)
check "time stamp: the server's counter-signature verifies" grep -q 'Timestamp Server Signature verification: ok' <<< "$verified"

# What Explorer's Details and inventory tools read, through Windows' own
# version functions: the same for the signed exe as for the unsigned one.
expected="file 126.0.6478.256
product 126.0.6478.256
ProductName=Kestrova
FileDescription=Kestrova Setup
FileVersion=126.0.6478.256
ProductVersion=126.0.6478.256
InternalName=kestrova-setup
OriginalFilename=kestrova-setup.exe
LegalCopyright=Copyright (C) the Kestrova developers"
cp "$SETUP" "$WORK/unsigned.exe"
cp "$signed" "$WORK/signed.exe"
read_unsigned=$(driver fileversion 'C:\e2e\unsigned.exe' || true)
read_signed=$(driver fileversion 'C:\e2e\signed.exe' || true)
check "version: Windows reads the product, version and names" test "$read_unsigned" = "$expected"
check "version: the same from the signed exe" test "$read_signed" = "$expected"
[ "$read_unsigned" = "$expected" ] || diff <(echo "$expected") <(echo "$read_unsigned") || true

# The signed exe installs as the unsigned one does.
sample=$WORK/sample
make_sample "$sample"
SETUP=$signed
start_setup "$sample" --silent '--path=C:\Kestrova' --no_message_boxes '--log=C:\setup.log'
check "signed install: exit code 1" test "$(setup_exit)" = 1
check "signed install: the target holds the payload" diff -r -x kestrova-setup.record "$sample/Kestrova" "$DRIVE_C/Kestrova"
check "signed install: the log ends with the exit code" grep -q 'exit code: 1' <(tail -n 1 "$DRIVE_C/setup.log")

finish
