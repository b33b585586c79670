"""The harness's picture functions (tests/harness/pictures.py) under the name that scripts
reading the reference pictures beside this file import."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness.pictures import *  # noqa: E402,F401,F403
from harness.pictures import reference_path  # noqa: E402,F401
