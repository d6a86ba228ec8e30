#!/usr/bin/env python3
"""Writes the demo program folder: loose files and data.zip, all generated here."""
import argparse
import os


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)


if __name__ == "__main__":
    main()
