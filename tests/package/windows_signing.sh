#!/usr/bin/env bash
# Signed releases: with a throwaway certificate made here with openssl, packaging/windows/sign.sh
# signs the program and the MSI, and the installer made with -DSIGN gets its uninstaller and itself
# signed as makensis makes them; `osslsigncode verify` accepts each against that certificate, and
# refuses a file left unsigned.
#   tests/package/windows_signing.sh MSI
# MSI is the build's tarvolink-VERSION.msi; the files it was made from lie in the build's msi
# folder. No Wine is needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
MSI=$(readlink -f "$1")
STAGED=$(dirname "$MSI")/msi
[ -f "$STAGED/tarvolink.exe" ] || fail "no staged files in $STAGED"
work=$(mktemp -d /tmp/tvl-signing.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The certificate: a key, a self-signed certificate for code signing, the .pfx and its password.
printf 'throwaway-%s\n' "$RANDOM$RANDOM" >"$work/password.txt"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Tarvolink test signer" -addext "extendedKeyUsage=codeSigning" 2>/dev/null ||
  fail "openssl could not make the certificate"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.pfx" \
  -passout "file:$work/password.txt" || fail "openssl could not make the .pfx"
export TVL_SIGN_PFX="$work/signer.pfx" TVL_SIGN_PASSWORD_FILE="$work/password.txt"

# verified FILE: osslsigncode accepts its signature, made with the certificate above.
verified() {
  local report
  report=$(osslsigncode verify -CAfile "$work/cert.pem" -in "$1" 2>&1) || return 1
  grep -q "Signature verification: ok" <<<"$report" &&
    grep -q "Tarvolink test signer" <<<"$report"
}

# The program and the MSI.
cp "$STAGED/tarvolink.exe" "$MSI" "$work/"
verified "$work/tarvolink.exe" && fail "the unsigned program passes the check"
for file in tarvolink.exe "$(basename "$MSI")"; do
  bash "$root/packaging/windows/sign.sh" "$work/$file" || fail "sign.sh $file failed"
  verified "$work/$file" || fail "$file: $(osslsigncode verify -CAfile "$work/cert.pem" -in "$work/$file" 2>&1 | tail -n 3)"
  echo "-- $file: signed and verified"
done

# The installer and its uninstaller, signed by makensis through sign.sh; the uninstaller, made
# inside makensis, is kept aside by the wrapper for the check.
mkdir -p "$work/kept"
cat >"$work/sign_and_keep.sh" <<SH
#!/usr/bin/env bash
set -e
bash "$root/packaging/windows/sign.sh" "\$1"
cp "\$1" "$work/kept/\$(ls "$work/kept" | wc -l).exe"
SH
# The class of the window by which the installer finds running copies, as the program defines it.
owner_class=$(sed -n 's/.*kOwnerClass\[\] = L"\([^"]*\)";.*/\1/p' \
  "$root/src/platform/windows/win32_widgets.h")
[ -n "$owner_class" ] || fail "no kOwnerClass in src/platform/windows/win32_widgets.h"
makensis -V2 -WX -DVERSION=1.0.0 -DPROGRAM="$work/tarvolink.exe" -DGLOBE="$STAGED/globe.ani" \
  -DICON="$STAGED/frmmain.ico" -DLICENSE_TXT="$STAGED/LICENSE.txt" -DOWNER_CLASS="$owner_class" \
  -DOUTFILE="$work/tarvolink-1.0.0-setup.exe" "-DSIGN=bash $work/sign_and_keep.sh" \
  "$root/packaging/windows/tarvolink.nsi" ||
  fail "makensis failed"
[ -f "$work/kept/0.exe" ] || fail "makensis signed no uninstaller"
verified "$work/kept/0.exe" || fail "the uninstaller is not signed"
echo "-- the uninstaller: signed and verified"
verified "$work/tarvolink-1.0.0-setup.exe" || fail "the installer is not signed"
echo "-- the installer: signed and verified"
echo "-- PASS"
