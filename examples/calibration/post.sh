#!/bin/sh
echo run >> runs.txt
