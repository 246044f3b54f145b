"""A temporary home for console runs of velmo: settings that point the
database folder into it (at most 10 results per search), no display, and
the database of a CIF folder built there.  The user's own settings and
databases are never read."""
import os
import subprocess


def console_env(tmp):
    """Settings and database folder under tmp; the environment that uses them."""
    os.makedirs(os.path.join(tmp, "config/Wq"))
    os.makedirs(os.path.join(tmp, "db"))
    with open(os.path.join(tmp, "config/Wq/velmo.conf"), "w") as f:
        f.write("[databases]\ndefaultDir=%s/db\n\n[SearchOptions]\nmaxEntries=10\n" % tmp)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"), HOME=tmp)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def build_command(velmo, tmp, cifdir):
    """The console build of the database of cifdir in tmp's database folder."""
    return [velmo, "--nogui", "--createdb", "--cifdir", cifdir, "--dbout", os.path.join(tmp, "db/samples")]
