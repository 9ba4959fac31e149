#!/usr/bin/python3
"""A browser for tests: fetches the URL it is given, following redirects."""
import sys
import urllib.request

urllib.request.urlopen(sys.argv[1], timeout=10).read()
