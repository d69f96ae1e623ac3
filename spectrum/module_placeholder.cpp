// Replaced by the spectrum module.
