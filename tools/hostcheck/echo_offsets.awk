# Reads `sox FILE -t dat -` output (time, left, right per line) and prints,
# for every click the input carried (a sample of full scale), the offset in
# samples to the loudest echo that follows it within `window` seconds.
# Clicks and echoes are told apart by level: the echo passes the plug-in's
# filters and never reaches full scale again.
# usage: awk -v rate=48000 -v window=0.9 -f echo_offsets.awk
/^;/ { next }
{
  n = int($1 * rate + 0.5)
  level = $2 < 0 ? -$2 : $2
  if (level >= 0.9) {
    if (clicks == 0 || n - click[clicks] > rate / 10) click[++clicks] = n
    next
  }
  if (clicks > 0 && n - click[clicks] <= window * rate && level > loudest[clicks]) {
    loudest[clicks] = level
    at[clicks] = n - click[clicks]
  }
}
END {
  for (i = 1; i <= clicks; i++) printf "%d %d %.4f\n", click[i], at[i], loudest[i]
}
