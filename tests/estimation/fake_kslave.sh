#!/bin/sh
# A fake slave of the file-based run management, run in its working directory: it announces
# itself, and when a run is ready it squares the model input's value and signals the result.
[ -f kslave.rdy ] || echo "sh fake_kslave.sh" > kslave.rdy
# "hang": the model never ends; "fail_once": the model writes nothing, once.
[ -f hang ] && exit 0
if [ -f param.rdy ]; then
  rm -f param.rdy
  if [ -f fail_once ]; then
    rm -f fail_once
    : > observ.rdy
    exit 0
  fi
  awk '{ printf "y= %.15e\n", $1 * $1 }' model.in > model.out
  : > observ.rdy
fi
