#!/usr/bin/env bash
# The state folder on a small file system of its own, through hours of a full
# disk, then a page of room, then all of it, under a faked clock that moves
# an hour at a time: 50 datagrams arrive in each hour. The usage record's last
# page is nearly full when the disk fills, so the first append is cut inside
# a row. At the end every hour of the record holds exactly its 50 datagrams,
# no hour is there twice and no torn row stays, and the record adds up to the
# count in the state file and to what the link's own counters saw.
#
#   usage_full_disk.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
E2E_DEADLINE_S=110
source "$(dirname "$0")/e2e_common.sh"

e2e_require_libfaketime
e2e_require mount umount truncate
e2e_begin

# The file system goes before the folder is removed, also on failure.
full_disk_cleanup() {
    local status=$?
    [ "$status" -ne 0 ] && [ -f "$E2E_TMP/program.log" ] && sed 's/^/program: /' "$E2E_TMP/program.log" >&2
    [ -n "${SMALL_FS:-}" ] && umount "$SMALL_FS" 2>/dev/null
    (exit "$status")
    e2e_cleanup
}
trap full_disk_cleanup EXIT
SMALL_FS="$E2E_TMP/state"
mkdir -p "$SMALL_FS"
mount -t tmpfs -o size=64k,mode=700 "${E2E_TAG}fs" "$SMALL_FS" || skip "cannot mount a small tmpfs"

e2e_make_network
e2e_start_sink
e2e_start_xvfb
e2e_write_kept_files 0 2026-12-01 0
USAGE="$STATE_DIR/usage.tsv"

# November's hours, and a last row that leaves room in the file's second page
# for the first hour's row (33 bytes, appended before the disk fills) and 10
# bytes more: the first append after the disk fills is cut inside its row.
{
    printf 'gavelstrand-usage 1\n'
    for d in $(seq -w 1 11); do
        for h in $(seq -w 0 23); do
            printf '2026-11-%s %s\t4096\t0\t4\t0\t4096\n' "$d" "$h"
        done
    done
} >"$USAGE"
size=$(stat -c %s "$USAGE")
row_start=$'2026-11-30 23\t'
row_end=$'\t0\t1\t0\t1\n'
digits=$((8192 - 10 - 33 - size - ${#row_start} - ${#row_end}))
((digits > 0 && digits < 230)) || fail "prepared record of $size bytes"
printf '%s%0*d%s' "$row_start" "$digits" 1 "$row_end" >>"$USAGE"
[ "$(stat -c %s "$USAGE")" -eq 8149 ] || fail "prepared record of $(stat -c %s "$USAGE") bytes"
chmod 600 "$USAGE"
november=$(awk -F'\t' '$1 ~ /^2026-11/ {s += $2} END {print s}' "$USAGE")

CLOCK="$E2E_TMP/faketime"
set_clock() { printf '@%s\n' "$1" >"$CLOCK"; }
set_clock "2026-12-14 10:00:05"
PROGRAM_WRAPPER=(env LD_PRELOAD="$LIBFAKETIME" FAKETIME_TIMESTAMP_FILE="$CLOCK" FAKETIME_NO_CACHE=1
    FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0)

link_counter() { in_app cat "/sys/class/net/$VETH_APP/statistics/$1"; }
packets_before=$(link_counter rx_packets)
bytes_before=$(link_counter rx_bytes)

e2e_start_program
wait_capture_bound
expect_strip running 0 full-disk-start

FILLER="$SMALL_FS/filler"
count=50 payload=1000
per_hour=$((count * (payload + 28)))
total=0
for hour in $(seq 10 21); do
    case $hour in
    12)
        dd if=/dev/zero of="$FILLER" bs=4096 2>/dev/null
        log "the disk is full: $(df -B1 --output=avail "$SMALL_FS" | tail -n1) bytes free"
        ;;
    17)
        truncate -s -4096 "$FILLER"
        log "a page of room"
        ;;
    19)
        rm -f "$FILLER"
        log "all the room back"
        ;;
    esac
    set_clock "2026-12-14 $hour:00:05"
    e2e_send_udp "$count" "$payload"
    total=$((total + per_hour))
    # Counting goes on whatever the disk: the strip shows each hour's traffic.
    # (A box about the full disk appears meanwhile; the wait allows for it.)
    wait_until 20 "strip_matches running $((total / 4096)) '$OUT_DIR/full-disk-$hour.png'" ||
        fail "strip does not show $((total / 4096)) in hour $hour: $LAST_AE pixels differ"
    log "hour $hour: the strip shows $((total / 4096))"
done
set_clock "2026-12-14 22:00:05"
kill -TERM "$PROGRAM_PID"
wait "$PROGRAM_PID" || fail "SIGTERM gave status $?, not a clean exit"
grep -q '사용량 기록을 저장할 수 없습니다' "$E2E_TMP/program.log" ||
    fail "the full disk was not said: $(cat "$E2E_TMP/program.log")"

# Ground truth of the same run: the link's own counters (Ethernet headers off).
packets=$(($(link_counter rx_packets) - packets_before))
link_bytes=$(($(link_counter rx_bytes) - bytes_before - 14 * packets))
[ "$packets" -eq $((12 * count)) ] || fail "the link received $packets datagrams, not $((12 * count))"
[ "$link_bytes" -eq "$total" ] || fail "the link received $link_bytes bytes, not $total"

grep -q $'\t!' "$USAGE" && fail "a torn row stayed: $(cat "$USAGE")"
for hour in $(seq 10 21); do
    rows=$(grep -c "^2026-12-14 $hour"$'\t' "$USAGE")
    [ "$rows" -eq 1 ] || fail "hour $hour is in the record $rows times: $(cat "$USAGE")"
    grep -qx "2026-12-14 $hour"$'\t'"$per_hour"$'\t0\t'"$count"$'\t0\t'"$per_hour" "$USAGE" ||
        fail "hour $hour does not hold its $count datagrams: $(grep "^2026-12-14 $hour" "$USAGE")"
done
december=$(awk -F'\t' '$1 ~ /^2026-12/ {d += $2; c += $6} END {print d, c}' "$USAGE")
[ "$december" = "$total $total" ] || fail "December in the record: $december, not $total"
[ "$(awk -F'\t' '$1 ~ /^2026-11/ {s += $2} END {print s}' "$USAGE")" = "$november" ] ||
    fail "November's rows changed"
units=$(sed -n 's/^units=//p' "$STATE_DIR/state")
carry=$(sed -n 's/^carry=//p' "$STATE_DIR/state")
[ $((units * 4096 + carry)) -eq "$total" ] ||
    fail "the state holds $units units and $carry bytes, not $total bytes"
log "every hour holds its $count datagrams once; record, state and link agree on $total bytes"
log "PASS"
