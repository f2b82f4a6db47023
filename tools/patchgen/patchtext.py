"""Builds operator graphs in Python and writes them as patch text.

A Patch collects operators in text order; each operator gets the next identifier. Inputs are an
operator (its output 0), a pair (operator, output index) or None (unconnected). Inputs may be
set after creation, so feedback loops and the taps (which read the output stage created later)
can be wired. Constants made with Patch.k() are one COpValue per distinct number unless asked
for a fresh one.
"""

# Per class: default flags, input count, output count, default slot flags, default settings
# (int, uint, real), as the class constructors create them.
CLASSES = {
    "Accum": (0, 2, 1, "11", [], [0], [0]),
    "Add": (16, 2, 1, "00", [], [], []),
    "Chorus": (3, 4, 2, "0100", [], [0], []),
    "Clip": (0, 3, 1, "000", [], [0], []),
    "Cmp": (0, 2, 1, "00", [], [0], []),
    "Combiner": (1, 1, 2, "0", [], [0], []),
    "Compress": (0, 5, 2, "00000", [], [], [0]),
    "Delay": (0, 2, 1, "00", [], [0], []),
    "Div": (16, 2, 1, "00", [], [], []),
    "Env1Exp": (0, 6, 2, "000001", [], [0, 0], [0, 1]),
    "Env2Bzr": (0, 5, 1, "00000", [], [0, 0], [0, 0, 0, 0, 0, 0]),
    "Env2Exp": (0, 5, 1, "00000", [], [0, 0], [0, 1, 0, 0, 0, 0]),
    "Fader": (16, 3, 1, "000", [], [], []),
    "FileWav": (0, 3, 2, "111", [], [], []),
    "FltEq3": (0, 7, 1, "0000001", [], [], [0, 0, 0]),
    "FltHighLow": (0, 4, 1, "0001", [], [0], [0, 0, 0, 0]),
    "FltRes0": (0, 4, 3, "0001", [], [], [0, 0]),
    "Inter": (35, 1, 1, "1", [], [], []),
    "Ladder": (2, 2, 1, "00", [], [0], []),
    "Loop": (3, 5, 9, "01111", [0, 0], [1], []),
    "MAD": (0, 3, 1, "000", [], [], []),
    "MathFmod": (0, 2, 1, "00", [], [], []),
    "MathNum": (0, 1, 1, "0", [], [0], []),
    "Mix": (1, 2, 2, "11", [], [0], []),
    "Mul": (16, 2, 1, "00", [], [], []),
    "Nop": (0, 1, 1, "0", [], [], []),
    "OscApprox": (0, 4, 2, "0111", [0], [0, 13], [0]),
    "OscCircle": (0, 3, 1, "011", [], [0], [0]),
    "OscSin": (0, 3, 2, "011", [0], [], [0]),
    "OscVar": (0, 3, 2, "011", [0], [0], [0]),
    "Reducer": (16, 2, 1, "00", [], [], []),
    "Reverb": (0, 6, 1, "000111", [], [], []),
    "Scale": (3, 3, 3, "100", [], [1], []),
    "SeqLog": (0, 4, 2, "0011", [], [], [0, 0, 0]),
    "SeqRand": (0, 4, 1, "0111", [40692, 40692, 2147483399], [0], []),
    "Step": (0, 4, 4, "0111", [0, 1], [1, 0], [0, 0, 0]),
    "Sub": (16, 2, 1, "00", [], [], []),
    "Sys": (0, 4, 7, "1111", [], [], []),
    "Value": (12, 0, 1, "", [], [], []),
}

FLAG_VARIN = 1
FLAG_VAROUT = 2


def num(x):
    """A real as the patch text writes it: shortest exact form, whole numbers without a point."""
    x = float(x)
    if x == 0:
        return ""
    if x == int(x) and abs(x) < 1e15:
        return str(int(x))
    return repr(x)


class Op:
    def __init__(self, patch, cls, nin, nout):
        flags, cin, cout, slotflags, ints, uints, reals = CLASSES[cls]
        self.patch = patch
        self.cls = cls
        self.id = 0
        self.flags = flags
        self.nin = cin if nin is None else nin
        self.nout = cout if nout is None else nout
        if self.nin != cin:
            assert flags & FLAG_VARIN, cls + " has a fixed input count"
        if self.nout != cout:
            assert flags & FLAG_VAROUT, cls + " has a fixed output count"
        self.ins = [None] * self.nin
        # Slots the class does not create are optional.
        self.slotflags = [int(slotflags[j]) if j < cin else 1 for j in range(self.nin)]
        self.outs = [0.0] * self.nout
        self.ints = list(ints)
        self.uints = list(uints)
        self.reals = list(reals)

    def __getitem__(self, k):
        return (self, k)

    def set(self, slot, source):
        assert 0 <= slot < self.nin, "%s has no slot %d" % (self.cls, slot)
        self.ins[slot] = source
        return self

    def line(self):
        fields = ["COp" + self.cls, "", "%x" % self.id, "%x" % self.flags if self.flags else "",
                  "%x" % self.nin if self.nin else ""]
        for j, source in enumerate(self.ins):
            if source is None:
                fields += ["", ""]
            else:
                op, k = source if isinstance(source, tuple) else (source, 0)
                assert op.patch is self.patch, "a connection leaves the patch"
                assert 0 <= k < op.nout, "%s has no output %d" % (op.cls, k)
                fields += ["%x" % op.id, "%x" % k if k else ""]
            fields.append("%x" % self.slotflags[j] if self.slotflags[j] else "")
        fields.append("%x" % self.nout if self.nout else "")
        fields += [num(v) for v in self.outs]
        for values, form in ((self.ints, "%d"), (self.uints, "%u"), (self.reals, None)):
            fields.append("%x" % len(values) if values else "")
            fields += [num(v) if form is None else (form % v if v else "") for v in values]
        return ":" + ":".join(fields) + ":"


class Patch:
    def __init__(self, name):
        self.name = name
        self.ops = []
        self.constants = {}
        self.fresh = False  # every k() a constant of its own

    def op(self, cls, *inputs, nin=None, nout=None, ints=None, uints=None, reals=None,
           slotflags=None):
        if nin is None and inputs and len(inputs) > CLASSES[cls][1]:
            nin = len(inputs)
        o = Op(self, cls, nin, nout)
        for j, source in enumerate(inputs):
            o.set(j, source)
        for target, given in ((o.ints, ints), (o.uints, uints), (o.reals, reals)):
            if given is not None:
                assert len(given) == len(target), cls + ": wrong settings count"
                target[:] = given
        if slotflags is not None:
            for j, f in slotflags.items():
                o.slotflags[j] = f
        self.ops.append(o)
        return o

    def k(self, value, fresh=None):
        """A constant; one COpValue per distinct value unless fresh (default: the patch's)."""
        value = float(value)
        fresh = self.fresh if fresh is None else fresh
        if not fresh and value in self.constants:
            return self.constants[value]
        o = self.op("Value")
        o.outs[0] = value
        if not fresh:
            self.constants[value] = o
        return o

    def text(self):
        for n, o in enumerate(self.ops):
            o.id = n + 1
        # The loader requires every mandatory slot to be connected for the operator to run.
        for o in self.ops:
            for j, source in enumerate(o.ins):
                if source is None and not (o.slotflags[j] & 1):
                    raise ValueError("%s: %s %x slot %d is mandatory but unconnected"
                                     % (self.name, o.cls, o.id, j))
        return "".join(o.line() + "\n" for o in self.ops)

    def counts(self):
        result = {}
        for o in self.ops:
            result[o.cls] = result.get(o.cls, 0) + 1
        return result
