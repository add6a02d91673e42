#!/usr/bin/env bash
# deploy_test.sh README CMAKE BUILD-DIR: the README's deployment, run as
# written: the blocks marked "<!-- deploy step -->" of "Installing the
# programs and serving the agents", in order, as root, with the passwords
# they read typed on their input.  Only the places change: the prefix and
# the data folders are scratch folders, "build" the build tree, and inetd
# is started in the foreground in place of "service openbsd-inetd reload".
# Everything runs in namespaces of the test's own: /etc is a copy of the
# machine's (the steps add an account and write services, inetd.conf and
# the access files there), /run and /var/log scratch folders, and the
# network has only a loopback of its own, so the services listen on the
# README's ports and nowhere else.  Then sessions through the three
# agents, refused ones too, and the Oracle agent's interactive test.
# Skipped (status 77) where it cannot run: not root, or no unshare,
# runuser, useradd, script or openbsd-inetd.
set -uo pipefail
readme=$1 cmake=$2 build=$3
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the deployment is root's"
  exit 77
fi
for tool in unshare runuser useradd chpasswd script ip /usr/sbin/inetd; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
unshare -m -n true 2>/dev/null || { echo "SKIP: no namespaces of our own"; exit 77; }

dir=$(mktemp -d)
trap '[ -n "${ZOR_KEEP:-}" ] || rm -rf "$dir"' EXIT
# The agents' account passes through the scratch folder, as through /.
chmod 755 "$dir"
mkdir -p "$dir/run" "$dir/log"

# ---- The steps, as written ------------------------------------------------
# The marked blocks of the section, their indentation removed.
awk '
  /^## / { inside = ($0 == "## Installing the programs and serving the agents") }
  !inside { next }
  /^<!-- deploy step -->$/ { marked = 1; next }
  marked && /^    / { print substr($0, 5); taken = 1; next }
  taken && !/^    / { marked = 0; taken = 0 }
' "$readme" > "$dir/readme-steps.sh"
[ -s "$dir/readme-steps.sh" ] || { echo "FAIL: no deployment steps in the README"; exit 1; }
grep -q "service openbsd-inetd reload" "$dir/readme-steps.sh" ||
  { echo "FAIL: the steps do not start inetd"; exit 1; }
sed -e "s|cmake --install build |$cmake --install $build |" \
    -e "s|/usr/local|$dir/prefix|g" \
    -e "s|/u01/oracle|$dir/u01/oracle|g" \
    -e "s|/opt/sybase|$dir/opt/sybase|g" \
    -e "s|/opt/informix|$dir/opt/informix|g" \
    -e "s|^service openbsd-inetd reload.*|/usr/sbin/inetd -d /etc/inetd.conf > $dir/inetd.log 2>\&1 \& echo \$! > $dir/inetd.pid|" \
    "$dir/readme-steps.sh" > "$dir/steps.sh"
# The passwords the steps read, in their order: SYSTEM, SCOTT, sa, guy.
printf '%s\n' system-pw scott-pw sa-pw guy-pw > "$dir/typed"

# ---- A copy of /etc without the deployment ---------------------------------
cp -a /etc "$dir/etc"
for f in passwd shadow group gshadow; do
  [ -f "$dir/etc/$f" ] && sed -i -e '/^zoragent:/d' -e '/^ifxclient:/d' "$dir/etc/$f"
done
for f in services inetd.conf; do
  [ -f "$dir/etc/$f" ] && sed -i '/^zorodbc/d' "$dir/etc/$f"
done
touch "$dir/etc/inetd.conf"

# ---- In the namespaces: the steps, then the checks --------------------------
cat > "$dir/inside.sh" <<EOF_INSIDE
set -uo pipefail
dir=$dir
EOF_INSIDE
cat >> "$dir/inside.sh" <<'EOF_INSIDE'
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
mount --bind "$dir/etc" /etc && mount --bind "$dir/run" /run && mount --bind "$dir/log" /var/log ||
  { echo "FAIL: the private /etc, /run and /var/log"; exit 1; }
ip link set lo up || { echo "FAIL: no loopback"; exit 1; }
export PATH=$dir/prefix/bin:$PATH

if ! bash -e -x "$dir/steps.sh" < "$dir/typed" > "$dir/steps.log" 2>&1; then
  tail -20 "$dir/steps.log"
  fail "a deployment step failed (above)"
fi
inetd=$(cat "$dir/inetd.pid" 2>/dev/null)
# Until inetd listens on the three ports (7011 to 7013: 1B63 to 1B65).
for _ in $(seq 50); do
  [ "$(grep -c ':1B6[3-5] 00000000:0000 0A' /proc/net/tcp)" -ge 3 ] && break
  sleep 0.1
done

# query PASSWORD ARGUMENT...: a session of the query client.
query() {
  local password=$1
  shift
  ZOR_PASSWORD=$password timeout 60 zorodbc-query -h 127.0.0.1 "$@" 2>&1
}

if [ $failed -eq 0 ]; then
  # The README's own check of the road, its host and password given.
  check=$(grep -m1 -F '    ZOR_PASSWORD=... zorodbc-query -h HOST -p 7011' "$dir/readme")
  check=${check#    ZOR_PASSWORD=... }
  out=$(ZOR_PASSWORD=scott-pw timeout 60 bash -c "${check/-h HOST/-h 127.0.0.1}" 2>&1)
  echo "$out" | grep -q "(0 rows)" || fail "the README's check of the Oracle agent: $out"
  out=$(query system-pw -p 7011 -d prod -u SYSTEM "SELECT * FROM cat")
  echo "$out" | grep -q "access file refuses it" || fail "SYSTEM was not refused by the access file: $out"
  out=$(query guy-pw -p 7012 -d pubs -u guy -o)
  echo "$out" | grep -q "current database   pubs" || fail "guy's session through the Sybase agent: $out"
  out=$(query sa-pw -p 7012 -d master -u sa -o)
  echo "$out" | grep -q "access file refuses it" || fail "sa was not refused by the access file: $out"
  # A client of the Informix agent: an account of the group the database
  # was given to.
  useradd --no-create-home --shell /usr/sbin/nologin -G users ifxclient &&
    echo 'ifxclient:ifx-pw' | chpasswd || fail "the Informix client's account"
  out=$(query ifx-pw -p 7013 -d stores -u ifxclient "select count(*) from systables")
  echo "$out" | grep -q "(1 row)" || fail "ifxclient's session through the Informix agent: $out"
  for f in /etc/zorodbc.conf /etc/zorodbc-sybase.conf; do
    [ "$(stat -c '%U:%G %a' "$f")" = "root:zoragent 640" ] || fail "$f is $(stat -c '%U:%G %a' "$f")"
  done
  # The interactive test at a terminal: the check passes the README's
  # line (nowait.N, the user zoragent) and the test runs as zoragent.
  printf 'SCOTT\nscott-pw\nq\n' | timeout 60 script -qec "$dir/prefix/libexec/zorodbc-oracle -inter" /dev/null \
    > "$dir/inter.log" 2>&1
  grep -q "Log as zoragent" "$dir/inter.log" || fail "the interactive test: $(tail -5 "$dir/inter.log")"
  grep -q '"USER\$", 1' "$dir/inter.log" || fail "the interactive test listed nothing: $(tail -5 "$dir/inter.log")"
  # Every file of the databases is the agents' account's.
  others=$(find "$dir/u01/oracle/dbs" "$dir/opt/sybase/data" ! -user zoragent)
  [ -z "$others" ] || fail "files that are not zoragent's: $others"
fi
[ -z "$inetd" ] || kill "$inetd" 2>/dev/null
exit $failed
EOF_INSIDE
ln -s "$readme" "$dir/readme"
unshare -m -n --propagation private bash "$dir/inside.sh"
status=$?
[ $status -eq 0 ] && echo "PASS"
exit $status
