"""Starts Orca for one journey's session without touching any other Orca.

Orca's own launcher finds every Orca of this user by its process name, on
any display: with --replace it kills them (a developer's own screen reader
among them), without it it refuses to start beside them. This runs the
same launcher under a name of its own, seeing no other Orca, so journeys
run beside a desktop's screen reader and beside each other.
Usage: orca_alone.py <Orca's arguments>"""

import importlib.machinery
import importlib.util
import os
import sys

# The journeys' orca.py beside this file is not Orca's package.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != HERE]

LAUNCHER = "/usr/bin/orca"

loader = importlib.machinery.SourceFileLoader("orca_launcher", LAUNCHER)
found = importlib.util.spec_from_loader("orca_launcher", loader)
launcher = importlib.util.module_from_spec(found)
loader.exec_module(launcher)
launcher.otherOrcas = lambda: []
launcher.setProcessName = lambda name: None
sys.argv = ["orca-journey"] + sys.argv[1:]
sys.exit(launcher.main())
