// The platform layer: the only code that talks to the system.
