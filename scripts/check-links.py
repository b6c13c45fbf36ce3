#!/usr/bin/env python3
# Checks every relative link and #anchor in README.md and docs/*.md, and that
# the README links every page of docs/. Run from anywhere:
#   python3 scripts/check-links.py            the source tree's pages
#   python3 scripts/check-links.py FOLDER     the pages as installed in FOLDER
import glob, os, re, sys
os.chdir(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
def slug(h):
    h = h.strip().lower()
    h = re.sub(r'[^\w\- ]', '', h)
    return h.replace(' ', '-')
def anchors(path):
    out = set()
    for l in open(path).read().split('\n'):
        m = re.match(r'#+ (.*)', l)
        if m: out.add(slug(m.group(1)))
    return out
bad = 0
files = ['README.md'] + sorted(glob.glob('docs/*.md'))
for f in files:
    text = open(f).read()
    text = re.sub(r'```.*?```', '', text, flags=re.S)
    for m in re.finditer(r'\]\(([^)\s]+)\)', text):
        link = m.group(1)
        if re.match(r'[a-z]+:', link): continue
        target, _, anchor = link.partition('#')
        path = os.path.normpath(os.path.join(os.path.dirname(f), target)) if target else f
        if not os.path.exists(path):
            print(f'{f}: {link}: no such file'); bad += 1; continue
        if anchor and path.endswith('.md') and anchor not in anchors(path):
            print(f'{f}: {link}: no such heading'); bad += 1
# every docs page is reachable from the README
readme = open('README.md').read()
for p in glob.glob('docs/*.md'):
    if f'({p})' not in readme:
        print(f'README.md: no link to {p}'); bad += 1
print('links:', 'ok' if not bad else f'{bad} broken')
sys.exit(1 if bad else 0)
