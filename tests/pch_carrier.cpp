// Compiles nothing of its own: it carries the precompiled header of a test area.
