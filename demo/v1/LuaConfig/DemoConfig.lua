-- A configuration table of the demo.
return { greeting = "hello from the packaged content" }
