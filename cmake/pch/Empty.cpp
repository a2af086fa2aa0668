// The precompiled headers' owner targets need one source of their own.
