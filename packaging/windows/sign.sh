#!/usr/bin/env bash
# Signs a Windows file of a release (the program, the uninstaller, the installer, the MSI) in place
# with an Authenticode signature, when a certificate is given; else leaves it as it is:
#   packaging/windows/sign.sh FILE
# From the environment (the windows preset passes on its CMake options TVL_SIGN_PFX,
# TVL_SIGN_PASSWORD_FILE and TVL_SIGN_TIMESTAMP_URL the same way):
#   TVL_SIGN_PFX            the certificate with its private key (PKCS #12, .pfx)
#   TVL_SIGN_PASSWORD_FILE  a file holding the .pfx's password (never on a command line)
#   TVL_SIGN_TIMESTAMP_URL  optional: an RFC 3161 timestamp server, so the signature outlives the
#                           certificate
# The signature's description is "Tarvolink", its link the product page.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 FILE" >&2
  exit 2
fi
file=$1
[ -n "${TVL_SIGN_PFX:-}" ] || exit 0
[ -f "$TVL_SIGN_PFX" ] || {
  echo "$0: no certificate $TVL_SIGN_PFX" >&2
  exit 1
}
[ -f "${TVL_SIGN_PASSWORD_FILE:-}" ] || {
  echo "$0: TVL_SIGN_PASSWORD_FILE names no file" >&2
  exit 1
}
arguments=(sign -pkcs12 "$TVL_SIGN_PFX" -readpass "$TVL_SIGN_PASSWORD_FILE" -h sha256
  -n Tarvolink -i "http://www.tarvolink.example/TVL.html")
if [ -n "${TVL_SIGN_TIMESTAMP_URL:-}" ]; then arguments+=(-ts "$TVL_SIGN_TIMESTAMP_URL"); fi
signed="$file.signed"
rm -f "$signed"
osslsigncode "${arguments[@]}" -in "$file" -out "$signed" >/dev/null
mv -f "$signed" "$file"
