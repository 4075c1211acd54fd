"""The environment of the method tests (methods_fixture.qor), made once per test class and
copied into a fresh working directory for each test. Standard library only."""

import os
import shutil
import subprocess
import tempfile


class MethodsEnvironment:
    """Mixin for a unittest.TestCase: QOR, HERE and TIMEOUT are class attributes."""

    @classmethod
    def setUpClass(cls):
        cls.template = tempfile.mkdtemp(prefix="methods-fixture-")
        os.mkdir(os.path.join(cls.template, "qoruser"))
        done = subprocess.run([cls.QOR, "-set", "QORUSER", os.path.join(cls.template, "qoruser"),
                               "--generic", os.path.join(cls.HERE, "methods_fixture.qor")],
                              cwd=cls.template, capture_output=True, text=True,
                              timeout=cls.TIMEOUT)
        assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, True)

    def enter_copy(self, prefix):
        """A fresh copy of the fixture as the working directory (the servers' search path
        starts there); its user profile directory. The prefix must make a valid output name."""
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = os.getcwd()
        self.addCleanup(os.chdir, self.old)
        shutil.copytree(self.template, self.dir, dirs_exist_ok=True)
        os.chdir(self.dir)
        return os.path.join(self.dir, "qoruser")
