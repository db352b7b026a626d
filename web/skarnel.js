// The page: placeholder until the page itself lands.
