// Launch sequence: staging, server start-up and start page.
