#!/bin/sh
# Runs classify over every annotated recording of DIR (NAME.ecg13[.gz] with
# NAME.beats.csv and NAME.json) and prints, per record and in total, the
# sensitivity and positive predictivity of ventricular and supraventricular
# beats and the number of classes. Paced records are left out, as the
# standard does.
#   score_records.sh CLASSIFY DIR [classify options...]
# CLASSIFY_LEADS chooses the leads fed to the chain, as the detection script
# names its ways: one (the record's first real lead), two (its first two
# real leads) or all (all 13 channels, zero slots included; the default).
# CLASSIFY_JOBS sets how many recordings run at once (default 4).
# With the classify option --explain it also sums what labelled the classes
# that the ventricular and supraventricular reference beats ended in, and,
# when CLASSIFY_CLASSES names a file, writes there the record's name and the
# class line of every class holding such beats.
set -eu
classify=$1
dir=$2
shift 2
way=${CLASSIFY_LEADS:-all}
jobs=${CLASSIFY_JOBS:-4}
case $way in one | two | all) ;; *) echo "CLASSIFY_LEADS must be one, two or all" >&2; exit 2 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

records=$(cd "$(dirname "$0")" && pwd)/../detect/records.sh
export records
. "$records"
listRecords "$dir" | while read -r name src one two; do
    if grep -q '"paced": *true' "$dir/$name.json" 2>/dev/null; then
        continue
    fi
    case $way in one) leads=$one ;; two) leads=$two ;; all) leads=0,1,2,3,4,5,6,7,8,9,10,11,12 ;; esac
    echo "$name $src $leads"
done > "$work/list"

# One line of the list: unpack the recording, classify it, keep its lines.
cat > "$work/run.sh" <<'RUN'
#!/bin/sh
set -eu
work=$1 classify=$2 dir=$3 name=$4 src=$5 leads=$6
shift 6
ecg="$work/$name.ecg"
. "$records"
unpackRecord "$src" "$ecg"
"$classify" "$ecg" --leads "$leads" --reference "$dir/$name.beats.csv" --json "$dir/$name.json" "$@" \
    > "$work/$name.csv" 2> "$work/$name.err" || { echo "$name: classify failed" >&2; cat "$work/$name.err" >&2; }
rm -f "$ecg"
RUN
chmod +x "$work/run.sh"
runPerRecord "$jobs" "$work/list" "$work/run.sh" "$work $classify $dir" "$@"

while read -r name _; do
    grep '^score ' "$work/$name.err" | sed "s/^score/$name/" >> "$work/all" || true
    grep '^paths' "$work/$name.err" | sed "s/^paths/$name/" >> "$work/paths" || true
    grep '^class ' "$work/$name.err" | sed "s/^class/$name/" >> "$work/classes" || true
done < "$work/list"
printf '%-10s %6s %6s %6s %7s %7s | %6s %6s %6s %7s %7s | %7s %6s\n' \
    record Vtp Vfn Vfp VSe% V+P% Stp Sfn Sfp SSe% S+P% classes beats
awk '
function pct(a, b) { return b == 0 ? "-" : sprintf("%.1f", 100 * a / b) }
function line(n, vt, vn, vp, st, sn, sp, c, b) {
    printf "%-10s %6d %6d %6d %7s %7s | %6d %6d %6d %7s %7s | %7d %6d\n", n, vt, vn, vp,
        pct(vt, vt + vn), pct(vt, vt + vp), st, sn, sp, pct(st, st + sn), pct(st, st + sp), c, b
}
{ line($1, $3, $4, $5, $7, $8, $9, $11, $13);
  VT += $3; VN += $4; VP += $5; ST += $7; SN += $8; SP += $9; C += $11; B += $13 }
END { line("total", VT, VN, VP, ST, SN, SP, C, B) }' "$work/all"
# With --explain: what labelled the classes of the ventricular and
# supraventricular reference beats, summed over the records.
if [ -s "$work/paths" ]; then
    awk '{ for (i = 2; i <= NF; ++i) { split($i, kv, "="); n[kv[1]] += kv[2] } }
         END { printf "reference beats by labelling path:"; for (k in n) printf " %s=%d", k, n[k]; printf "\n" }' \
        "$work/paths"
fi
if [ -s "$work/classes" ] && [ -n "${CLASSIFY_CLASSES:-}" ]; then
    cp "$work/classes" "$CLASSIFY_CLASSES"
fi
