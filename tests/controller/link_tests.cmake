# Tests of the connection, receive loop and line protocol.
