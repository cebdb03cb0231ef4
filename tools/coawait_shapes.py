#!/usr/bin/env python3
"""Lists co_await expressions that build a lambda or a braced aggregate inside
them: g++ 12 destroys such a temporary twice. Exits 1 when any is found."""
import pathlib
import re
import sys

found = 0
pat_lambda = re.compile(r'\[[^\]\[]*\]\s*(\(|\{|mutable)')
pat_brace = re.compile(r'\b[A-Za-z_][\w:<>]*\s*\{')
for root in sys.argv[1:]:
    for p in sorted(pathlib.Path(root).rglob('*.cpp')) + sorted(pathlib.Path(root).rglob('*.h')):
        src = p.read_text()
        src = re.sub(r'//[^\n]*', lambda m: ' ' * len(m.group(0)), src)
        src = re.sub(r'/\*.*?\*/', lambda m: re.sub(r'[^\n]', ' ', m.group(0)), src, flags=re.S)
        for m in re.finditer(r'co_await\b', src):
            start = m.start()
            # from co_await to the end of the statement, skipping nested parens/braces
            depth = 0; i = m.end()
            while i < len(src):
                c = src[i]
                if c in '([{': depth += 1
                elif c in ')]}':
                    if depth == 0: break
                    depth -= 1
                elif c == ';' and depth == 0: break
                i += 1
            expr = src[m.end():i]
            flat = re.sub(r'"(\\.|[^"\\])*"', '""', expr)
            kinds = []
            if pat_lambda.search(flat): kinds.append('lambda')
            if pat_brace.search(flat): kinds.append('braced')
            if kinds:
                found += 1
                line = src.count('\n', 0, start) + 1
                print(f"{p}:{line}: {','.join(kinds)}: co_await{' '.join(expr.split())[:140]}")
sys.exit(1 if found else 0)
